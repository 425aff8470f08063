#include "automation/Dashboard.h"

#include <nlohmann/json.hpp>

#include "base/JsonWriter.h"
#include "text/ByteFormat.h"
#include "text/EngineText.h"
#include "text/LocalizationTable.h"

namespace marlox::Dashboard {

namespace {

constexpr std::string_view kValue = "\uE001";
constexpr std::string_view kSecondValue = "\uE002";

std::string escapeHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

void replaceAll(std::string& text, std::string_view what, std::string_view with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
}

constexpr std::string_view kStyle = R"CSS(
  :root{--ink:#0C0C10;--panel:#131318;--panelHi:#1B1B23;--border:#26262F;--accent:#7D62CE;--green:#22C55E;--red:#EF4444;--amber:#F59E0B;--blue:#3AA0FF;--text:#F2F2F5;--dim:#9A9AA6;--faint:#62626C;--mono:ui-monospace,SFMono-Regular,"SF Mono",Menlo,Consolas,monospace;--sans:-apple-system,BlinkMacSystemFont,"Segoe UI",Roboto,Helvetica,Arial,sans-serif;color-scheme:dark}
  *{box-sizing:border-box}
  html,body{margin:0;padding:0;-webkit-font-smoothing:antialiased;-moz-osx-font-smoothing:grayscale}
  body{font:14px/1.4 var(--sans);color:var(--text);min-height:100vh;background:radial-gradient(900px 500px at -10% 0%,rgba(58,160,255,0.06),transparent 55%),var(--ink)}
  .num{font-family:var(--mono);font-variant-numeric:tabular-nums}
  header{position:sticky;top:0;z-index:10;display:flex;align-items:center;gap:14px;padding:14px 22px;margin-bottom:4px;background:rgba(12,12,16,0.82);backdrop-filter:blur(12px) saturate(140%);-webkit-backdrop-filter:blur(12px) saturate(140%);border-bottom:1px solid var(--border)}
  .brand{display:flex;align-items:center;gap:11px}
  .mark{width:30px;height:30px;border-radius:8px;background:var(--accent);color:#fff;font-weight:800;font-size:15px;display:flex;align-items:center;justify-content:center}
  .brand h1{margin:0;font-size:15px;font-weight:650;letter-spacing:.2px;white-space:nowrap}
  .brand .sub{font-size:11px;color:var(--dim);margin-top:1px}
  .ver{font-family:var(--mono);font-size:10.5px;color:#C9C6D0;background:rgba(125,98,206,0.12);border:1px solid rgba(125,98,206,0.4);border-radius:999px;padding:2px 8px;margin-left:6px}
  .spacer{flex:1}
  .clock{font-family:var(--mono);font-size:13px;color:var(--dim);letter-spacing:.4px}
  .conn{display:flex;align-items:center;gap:7px;font-size:11.5px;color:var(--dim)}
  .conn .dot{width:8px;height:8px;border-radius:50%;background:var(--faint)}
  .conn.live .dot{background:var(--green);box-shadow:0 0 10px rgba(34,197,94,.7);animation:pulse 2s infinite}
  .conn.down .dot{background:var(--amber);box-shadow:0 0 10px rgba(245,158,11,.6)}
  .conn.dead .dot{background:var(--red)}
  @keyframes pulse{0%,100%{opacity:1}50%{opacity:.35}}
  .wrap{max-width:1180px;margin:0 auto;padding:20px 22px 60px}
  #banner{display:none;font-size:12.5px;padding:10px 14px;border-radius:10px;border:1px solid transparent;margin:12px 0 2px}
  #banner.warn{display:block;color:var(--amber);background:rgba(245,158,11,.10);border-color:rgba(245,158,11,.4)}
  #banner.err{display:block;color:#ffb4b4;background:rgba(239,68,68,.10);border-color:rgba(239,68,68,.4)}
  .tiles{display:grid;grid-template-columns:repeat(auto-fit,minmax(150px,1fr));gap:12px;margin:16px 0}
  .tile{background:var(--panel);border:1px solid var(--border);border-radius:12px;padding:13px 15px}
  .tile .k{font-size:10.5px;text-transform:uppercase;letter-spacing:.7px;color:var(--faint);font-weight:600}
  .tile .v{font-family:var(--mono);font-variant-numeric:tabular-nums;font-size:22px;margin-top:5px}
  .tile .v small{font-size:12px;color:var(--dim)}
  .tile.accent .v{color:var(--accent)}
  .cols{display:grid;grid-template-columns:1fr 320px;gap:20px;align-items:start}
  @media (max-width:840px){.cols{grid-template-columns:1fr}}
  .sectitle{display:flex;align-items:center;gap:9px;font-size:12px;text-transform:uppercase;letter-spacing:.8px;color:var(--dim);font-weight:650;margin:6px 0 12px}
  .sectitle .count{font-family:var(--mono);color:var(--faint);font-weight:500;letter-spacing:0}
  #transfers{display:flex;flex-direction:column;gap:12px}
  .card{background:var(--panel);border:1px solid var(--border);border-radius:14px;padding:15px 16px;overflow:hidden;position:relative}
  .card::before{content:"";position:absolute;left:0;top:0;bottom:0;width:3px;background:var(--faint)}
  .card.st-running::before{background:var(--blue)}
  .card.st-verifying::before{background:var(--accent)}
  .card.st-done::before{background:var(--green)}
  .card.st-failed::before{background:var(--red)}
  .card.st-queued::before{background:var(--faint)}
  .card.st-canceled::before{background:var(--amber)}
  .top{display:flex;align-items:center;gap:10px;margin-bottom:11px}
  .route{display:flex;align-items:center;gap:8px;flex:1;min-width:0}
  .route .src{font-size:14.5px;font-weight:650;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
  .route .arrow{color:var(--faint)}
  .route .dst{font-family:var(--mono);font-size:13px;color:var(--dim);white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
  .pill{font-size:10px;font-weight:700;text-transform:uppercase;letter-spacing:.6px;padding:3px 9px;border-radius:999px;border:1px solid transparent}
  .pill.phase-copy{color:#a8d5ff;background:rgba(58,160,255,.14);border-color:rgba(58,160,255,.35)}
  .pill.phase-verify{color:#C9C6D0;background:rgba(125,98,206,.14);border-color:rgba(125,98,206,.35)}
  .badge{font-size:10.5px;font-weight:700;letter-spacing:.4px;padding:3px 10px;border-radius:999px}
  .badge.st-running{color:#a8d5ff;background:rgba(58,160,255,.16)}
  .badge.st-verifying{color:#C9C6D0;background:rgba(125,98,206,.16)}
  .badge.st-done{color:#9be7b4;background:rgba(34,197,94,.15)}
  .badge.st-failed{color:#ffb0b0;background:rgba(239,68,68,.16)}
  .badge.st-queued{color:var(--dim);background:rgba(255,255,255,.05)}
  .badge.st-canceled{color:#ffd79a;background:rgba(245,158,11,.14)}
  .track{position:relative;height:9px;border-radius:6px;background:var(--panelHi);border:1px solid var(--border);overflow:hidden}
  .fill{position:absolute;left:0;top:0;bottom:0;width:0;border-radius:6px;background:linear-gradient(90deg,var(--faint),#7a7a86);transition:width .5s cubic-bezier(.3,.7,.3,1)}
  .card.st-running .fill,.card.st-verifying .fill{background:linear-gradient(90deg,var(--blue),#7dc2ff)}
  .card.st-done .fill{background:linear-gradient(90deg,var(--green),#57e08a)}
  .card.st-failed .fill{background:linear-gradient(90deg,var(--red),#ff7a7a)}
  .card.st-canceled .fill{background:linear-gradient(90deg,var(--amber),#ffc95e)}
  .vfill{position:absolute;left:0;top:2px;bottom:2px;width:0;border-radius:4px;background:var(--accent);box-shadow:0 0 0 1px rgba(12,12,16,.55);transition:width .5s cubic-bezier(.3,.7,.3,1)}
  .meta{display:flex;flex-wrap:wrap;gap:14px 22px;margin-top:11px;font-size:12px;color:var(--dim)}
  .meta .lbl{display:block;font-size:9.5px;text-transform:uppercase;letter-spacing:.6px;color:var(--faint);font-weight:600}
  .meta .val{font-family:var(--mono);font-variant-numeric:tabular-nums;font-size:12.5px;color:var(--text)}
  .meta .pctcol .val{font-size:14px;color:#fff}
  .err{display:none;margin-top:10px;font-family:var(--mono);font-size:11.5px;color:#ffb4b4;background:rgba(239,68,68,.08);border:1px solid rgba(239,68,68,.25);border-radius:8px;padding:7px 10px;white-space:pre-wrap;word-break:break-word}
  .via{display:none;margin-top:8px;font-size:11px;color:var(--faint)}
  #empty{display:none;flex-direction:column;align-items:center;gap:10px;padding:56px 20px;background:var(--panel);border:1px dashed var(--border);border-radius:14px;text-align:center}
  #empty .big{font-size:34px;opacity:.7}
  #empty .t{font-size:15px;font-weight:600}
  #empty .d{font-size:12.5px;color:var(--dim);max-width:320px}
  .box{background:var(--panel);border:1px solid var(--border);border-radius:14px;padding:6px 6px 8px;margin-bottom:16px}
  .vol{display:flex;align-items:center;gap:11px;padding:10px 11px;border-radius:10px}
  .vol+.vol{border-top:1px solid var(--border)}
  .vic{width:30px;height:30px;border-radius:8px;display:flex;align-items:center;justify-content:center;font-size:14px;background:var(--panelHi);border:1px solid var(--border)}
  .nm{flex:1;min-width:0}
  .vol .n{font-size:13px;font-weight:550;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
  .vol .g{font-family:var(--mono);font-size:10.5px;color:var(--faint)}
  .role{font-size:9px;font-weight:700;text-transform:uppercase;letter-spacing:.5px;padding:2px 7px;border-radius:6px}
  .role.source{color:#C9C6D0;background:rgba(125,98,206,.16)}
  .role.destination{color:#9be7b4;background:rgba(34,197,94,.14)}
  .qgrid{display:grid;grid-template-columns:1fr 1fr;gap:1px;background:var(--border);border:1px solid var(--border);border-radius:10px;overflow:hidden}
  .qcell{background:var(--panel);padding:12px 13px}
  .qcell .k{font-size:10px;text-transform:uppercase;letter-spacing:.6px;color:var(--faint);font-weight:600}
  .qcell .v{font-size:20px;margin-top:3px}
  .qcell.done .v{color:var(--green)}
  .qcell.failed .v{color:var(--red)}
  .foot{margin-top:26px;text-align:center;font-size:11px;color:var(--faint)}
  .foot .lock{color:var(--dim)}
)CSS";

std::string pageWord(const ReportLanguage& language, std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return escapeHTML(LocalizedPayload::keyed(std::move(key), std::move(args)).text(language));
}

std::string scriptWord(const ReportLanguage& language, std::string key, std::vector<LocalizedPayload::Arg> args = {}) {
    return LocalizedPayload::keyed(std::move(key), std::move(args)).text(language);
}

ReportLanguage resolved(std::optional<ReportLanguage> language) {
    return language ? *language : ReportLanguage(LocalizationTable::forAppLanguage().first);
}

}  // namespace

Words words(std::optional<ReportLanguage> given) {
    const ReportLanguage language = resolved(given);
    const auto w = [&](const char* key) { return pageWord(language, key); };
    const auto s = [&](const char* key) { return scriptWord(language, key); };
    Words words;
    words.lang = std::string(language.htmlLang());
    words.dir = std::string(language.dir());
    if (!language.language().tracksLetters()) words.letterSpacing = "  *:not(.brand h1){letter-spacing:0 !important}\n";
    words.title = w("Marlox Vudoduz: Live Transfers");
    words.subtitle = w("Live transfer dashboard");
    words.connecting = w("connecting…");
    words.inFlight = w("In Flight");
    words.overall = w("Overall");
    words.throughput = w("Throughput");
    words.eta = w("ETA");
    words.copied = w("Copied");
    words.transfers = w("Transfers");
    words.noTransfers = w("No transfers yet");
    words.noTransfersDetail = w("Assign a card as a source and a drive as a destination in Marlox Vudoduz, then add a "
                                "transfer. It will appear here live.");
    words.volumes = w("Volumes");
    words.queue = w("Queue");
    words.total = w("Total");
    words.queued = w("Queued");
    words.done = w("Done");
    words.failed = w("Failed");
    words.footLock = w("loopback only · 127.0.0.1 · token-gated");
    words.footPolling = pageWord(language, "polling %@ every second", {std::string(kValue)});
    replaceAll(words.footPolling, kValue, R"(<span class="num">/status</span>)");

    const nlohmann::json table{
        {"verify", s("Verify")},
        {"copy", s("Copy")},
        {"state",
         {{"queued", s("queued")}, {"running", s("running")}, {"verifying", s("verifying")}, {"done", s("done")},
          {"failed", s("failed")}, {"canceled", s("canceled")}}},
        {"role", {{"source", s("source")}, {"destination", s("destination")}}},
        {"progress", s("Progress")},
        {"speed", s("Speed")},
        {"eta", s("ETA")},
        {"files", s("Files")},
        {"data", s("Data")},
        {"via", scriptWord(language, "via %@", {std::string(kValue)})},
        {"freeOf", scriptWord(language, "%@ free of %@", {std::string(kValue), std::string(kSecondValue)})},
        {"cloudBucket", s("cloud bucket")},
        {"noVolumes", s("No volumes mounted")},
        {"active", s("active")},
        {"ofTotal", scriptWord(language, "of %@", {std::string(kValue)})},
        {"noToken", s("no token")},
        {"unauthorized", s("unauthorized")},
        {"live", s("live")},
        {"disconnected", s("disconnected")},
        {"reconnecting", s("reconnecting…")},
        {"noTokenBanner", s("No token in the URL. Open this page from Marlox Vudoduz ▸ Settings ▸ Automation ▸ Open "
                            "Dashboard, or append ?token=YOUR_TOKEN.")},
        {"rejectedBanner", s("Token rejected (401). Re-open the dashboard from Settings so it carries the current token.")},
        {"lostBanner", s("Lost the connection to Marlox Vudoduz. Retrying every second…")},
        {"reconnectingBanner", s("Reconnecting to Marlox Vudoduz…")},
    };
    words.script = writeJson(table, JsonStyle{false, true, false}).value_or("{}");
    replaceAll(words.script, "</", "<\\/");
    return words;
}

std::string page(std::optional<ReportLanguage> language) {
    const Words w = words(language);
    std::string html;
    html.reserve(20'010);
    html += "<!doctype html>\n<html lang=\"" + w.lang + "\" dir=\"" + w.dir + "\">\n<head>\n<meta charset=\"utf-8\">\n";
    html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    html += "<meta name=\"color-scheme\" content=\"dark\">\n";
    html += "<title>" + w.title + "</title>\n<style>";
    html += kStyle;
    html += w.letterSpacing;
    html += "</style>\n</head>\n<body>\n<header>\n";
    html += "  <div class=\"brand\"><div class=\"mark\">M</div><div><h1>Marlox Vudoduz<span class=\"ver\" id=\"ver\">—</span></h1>"
            "<div class=\"sub\">" + w.subtitle + "</div></div></div>\n";
    html += "  <div class=\"spacer\"></div>\n  <div class=\"clock num\" id=\"clock\">--:--:--</div>\n";
    html += "  <div class=\"conn\" id=\"conn\"><span class=\"dot\"></span><span id=\"connText\">" + w.connecting +
            "</span></div>\n</header>\n";
    html += "<div class=\"wrap\">\n  <div id=\"banner\"></div>\n  <div class=\"tiles\" id=\"tiles\">\n";
    const auto tile = [&](const std::string& cls, const std::string& label, const char* id, const char* value) {
        html += "    <div class=\"" + cls + "\"><div class=\"k\">" + label + "</div><div class=\"v\" id=\"" + id + "\">" +
                value + "</div></div>\n";
    };
    tile("tile accent", w.inFlight, "agg-active", "0");
    tile("tile", w.overall, "agg-pct", "0%");
    tile("tile", w.throughput, "agg-speed", "—");
    tile("tile", w.eta, "agg-eta", "—");
    tile("tile", w.copied, "agg-bytes", "—");
    html += "  </div>\n  <div class=\"cols\">\n    <div>\n";
    html += "      <div class=\"sectitle\">" + w.transfers + " <span class=\"count\" id=\"tcount\"></span></div>\n";
    html += "      <div id=\"transfers\"></div>\n";
    html += "      <div id=\"empty\"><div class=\"big\">✓</div><div class=\"t\">" + w.noTransfers +
            "</div><div class=\"d\">" + w.noTransfersDetail + "</div></div>\n    </div>\n    <div>\n";
    html += "      <div class=\"sectitle\">" + w.volumes + " <span class=\"count\" id=\"vcount\"></span></div>\n";
    html += "      <div class=\"box\" id=\"volumes\"></div>\n";
    html += "      <div class=\"sectitle\">" + w.queue + "</div>\n      <div class=\"qgrid\">\n";
    const auto cell = [&](const std::string& cls, const std::string& label, const char* id) {
        html += "        <div class=\"" + cls + "\"><div class=\"k\">" + label + "</div><div class=\"v num\" id=\"" + id +
                "\">0</div></div>\n";
    };
    cell("qcell", w.total, "q-total");
    cell("qcell", w.queued, "q-queued");
    cell("qcell done", w.done, "q-done");
    cell("qcell failed", w.failed, "q-failed");
    html += "      </div>\n    </div>\n  </div>\n";
    html += "  <div class=\"foot\"><span class=\"lock\">\U0001F512 " + w.footLock + "</span> · " + w.footPolling +
            "</div>\n</div>\n";
    html += "<script>\n'use strict';\nconst TOKEN = new URLSearchParams(location.search).get('token') || '';\n"
            "const $ = (id) => document.getElementById(id);\nconst cards = new Map();\nlet missed = 0;\n";
    html += "const T = " + w.script + ";\n";
    html += "function fill(s, a, b) {\n  s = String(s);\n  let i = s.indexOf('\\uE001');\n"
            "  if (i >= 0) s = s.slice(0, i) + String(a) + s.slice(i + 1);\n"
            "  i = s.indexOf('\\uE002');\n  if (i >= 0 && b !== undefined) s = s.slice(0, i) + String(b) + s.slice(i + 1);\n"
            "  return s;\n}\n";
    html += ByteFormat::javaScript();
    html += script();
    html += "</script>\n</body>\n</html>\n";
    return html;
}

const std::string& page() {
    static const std::string built = page(std::nullopt);
    return built;
}

}  // namespace marlox::Dashboard
