#include "automation/Dashboard.h"

namespace marlox::Dashboard {

// Runs in the viewer's browser. Every word shown comes from T; texts from /status go into the
// page as plain text, and the volume rows are markup built from escaped parts.
const std::string& script() {
    static const std::string text = R"JS(
const KIND_ICON = {sdcard: '\u{1F4F7}', ssd: '\u{1F4BE}', usb: '\u{1F50C}', external: '\u{1F4BE}',
  network: '\u{1F310}', cloud: '\u2601', system: '\u{1F5A5}'};
function q(s, el) { return (el || document).querySelector(s); }
function esc(s) {
  if (s === null || s === undefined) return '';
  return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}
function num(v) { return typeof v === 'number' && isFinite(v) ? v : null; }
function fmtETA(s) {
  s = num(s);
  if (s === null || s <= 0) return '\u2014';
  s = Math.round(s);
  if (s < 60) return s + 's';
  const m = Math.floor(s / 60), sec = s % 60;
  if (m < 60) return m + 'm ' + String(sec).padStart(2, '0') + 's';
  return Math.floor(m / 60) + 'h ' + String(m % 60).padStart(2, '0') + 'm';
}
function fmtPct(p) {
  p = num(p);
  if (p === null) p = 0;
  if (p > 0 && p < 100) return p.toFixed(1) + '%';
  return Math.round(p) + '%';
}
function clampPct(p) { p = num(p); return p === null ? 0 : Math.min(100, Math.max(0, p)); }
function makeCard() {
  const el = document.createElement('div');
  el.className = 'card';
  const item = (cls, lbl, f) => '<div class="' + cls + '"><span class="lbl">' + esc(lbl) + '</span><span class="val ' + f + '"></span></div>';
  el.innerHTML = '<div class="top"><div class="route"><span class="src"></span><span class="arrow">\u2192</span>' +
    '<span class="dst"></span></div><span class="pill"></span><span class="badge"></span></div>' +
    '<div class="track"><div class="fill"></div><div class="vfill"></div></div>' +
    '<div class="meta">' + item('m pctcol', T.progress, 'f-pct') + item('m', T.speed, 'f-speed') +
    item('m', T.eta, 'f-eta') + item('m', T.files, 'f-files') + item('m', T.data, 'f-bytes') + '</div>' +
    '<div class="via"></div><div class="err"></div>';
  return el;
}
function updateCard(el, t) {
  const state = String(t.state || '');
  const live = state === 'running' || state === 'verifying';
  el.className = 'card st-' + state;
  q('.src', el).textContent = t.source || '';
  let dest = t.destination || '';
  if (t.destFolder && t.destFolder !== t.destination) dest += ' / ' + t.destFolder;
  const dst = q('.dst', el);
  dst.textContent = dest;
  dst.title = t.destPath || dest;
  const pill = q('.pill', el);
  if (live) {
    const verify = t.phase === 'verify';
    pill.textContent = verify ? T.verify : T.copy;
    pill.className = verify ? 'pill phase-verify' : 'pill phase-copy';
    pill.style.display = '';
  } else {
    pill.style.display = 'none';
  }
  const badge = q('.badge', el);
  badge.textContent = (T.state && T.state[state]) || state;
  badge.className = 'badge st-' + state;
  q('.fill', el).style.width = clampPct(t.percent) + '%';
  q('.vfill', el).style.width = (live ? clampPct(t.verifiedPercent) : 0) + '%';
  q('.f-pct', el).textContent = fmtPct(t.percent);
  q('.f-speed', el).textContent = fmtSpeed(t.speed);
  q('.f-eta', el).textContent = live ? fmtETA(t.etaSeconds) : '\u2014';
  q('.f-files', el).textContent = (num(t.filesCopied) || 0) + ' / ' + (num(t.filesTotal) || 0);
  q('.f-bytes', el).textContent = fmtBytes(t.copiedBytes) + ' / ' + fmtBytes(t.totalBytes);
  const via = q('.via', el);
  if (t.cascadeVia) { via.textContent = fill(T.via, t.cascadeVia); via.style.display = 'block'; }
  else via.style.display = 'none';
  const err = q('.err', el);
  if (t.error) { err.textContent = t.error; err.style.display = 'block'; }
  else err.style.display = 'none';
}
function renderTransfers(items) {
  items = Array.isArray(items) ? items : [];
  $('tcount').textContent = items.length ? '(' + items.length + ')' : '';
  $('empty').style.display = items.length ? 'none' : 'flex';
  const seen = new Set();
  for (const t of items) {
    const id = String(t.id);
    seen.add(id);
    let el = cards.get(id);
    if (!el) { el = makeCard(); cards.set(id, el); $('transfers').appendChild(el); }
    updateCard(el, t);
  }
  for (const [id, el] of cards) if (!seen.has(id)) { el.remove(); cards.delete(id); }
}
function renderVolumes(vols) {
  vols = Array.isArray(vols) ? vols : [];
  $('vcount').textContent = vols.length ? '(' + vols.length + ')' : '';
  if (!vols.length) {
    $('volumes').innerHTML = '<div class="vol"><div class="nm"><div class="g">' + esc(T.noVolumes) + '</div></div></div>';
    return;
  }
  $('volumes').innerHTML = vols.map((v) => {
    const icon = KIND_ICON[v.kind] || '\u{1F4BE}';
    const cap = num(v.totalBytes) > 0 ? fill(T.freeOf, fmtBytes(v.freeBytes), fmtBytes(v.totalBytes))
      : (v.kind === 'cloud' ? T.cloudBucket : '\u2014');
    const role = v.role ? '<span class="role ' + esc(v.role) + '">' + esc((T.role && T.role[v.role]) || v.role) + '</span>' : '';
    return '<div class="vol"><div class="vic">' + icon + '</div><div class="nm"><div class="n">' + esc(v.name) +
      '</div><div class="g">' + esc(cap) + '</div></div>' + role + '</div>';
  }).join('');
}
function renderAgg(a) {
  a = a || {};
  $('agg-active').innerHTML = (num(a.active) || 0) + ' <small>' + esc(T.active) + '</small>';
  $('agg-pct').textContent = fmtPct(a.percent);
  $('agg-speed').textContent = fmtSpeed(a.speed);
  $('agg-eta').textContent = fmtETA(a.etaSeconds);
  $('agg-bytes').innerHTML = esc(fmtBytes(a.copiedBytes)) + ' <small>' + esc(fill(T.ofTotal, fmtBytes(a.totalBytes))) + '</small>';
}
function renderQueue(qd) {
  qd = qd || {};
  $('q-total').textContent = num(qd.total) || 0;
  $('q-queued').textContent = num(qd.queued) || 0;
  $('q-done').textContent = num(qd.done) || 0;
  $('q-failed').textContent = num(qd.failed) || 0;
}
function setConn(cls, text) { $('conn').className = 'conn ' + cls; $('connText').textContent = text; }
function banner(kind, msg) {
  const b = $('banner');
  if (kind) { b.className = kind; b.textContent = msg; }
  else { b.className = ''; b.textContent = ''; }
}
function render(d) {
  d = d || {};
  if (d.version) $('ver').textContent = 'v' + d.version;
  renderAgg(d.aggregate);
  renderTransfers(d.transfers);
  renderVolumes(d.volumes);
  renderQueue(d.queue);
}
function failed() {
  missed += 1;
  if (missed >= 3) { setConn('dead', T.disconnected); banner('err', T.lostBanner); }
  else { setConn('down', T.reconnecting); banner('warn', T.reconnectingBanner); }
}
async function poll() {
  if (!TOKEN) { setConn('dead', T.noToken); banner('err', T.noTokenBanner); return; }
  try {
    const r = await fetch('/status?token=' + encodeURIComponent(TOKEN), {cache: 'no-store'});
    if (r.status === 401) { setConn('dead', T.unauthorized); banner('err', T.rejectedBanner); return; }
    if (r.status < 200 || r.status > 299) throw new Error('status ' + r.status);
    const d = await r.json();
    missed = 0;
    setConn('live', T.live);
    banner('', '');
    render(d);
  } catch (e) {
    failed();
  }
}
function tick() {
  const n = new Date(), two = (v) => String(v).padStart(2, '0');
  $('clock').textContent = two(n.getHours()) + ':' + two(n.getMinutes()) + ':' + two(n.getSeconds());
}
tick(); setInterval(tick, 1000);
poll(); setInterval(poll, 1000);
)JS";
    return text;
}

}  // namespace marlox::Dashboard
