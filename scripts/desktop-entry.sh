# Registers the built program with the user's desktop: its entry (the handler of marlox-offload:
# links and of the record types) in $XDG_DATA_HOME/applications, the mark the entry names in the
# hicolor icon theme, the record types in $XDG_DATA_HOME/mime, and the program as their default. Only in a desktop session (DISPLAY or
# WAYLAND_DISPLAY set); a missing tool leaves its step out. Sourced by scripts/run, never fails.

# One Exec argument: percent signs doubled; a path with a character the entry format reserves is
# quoted, with the quote-level escapes of ", `, $ and \ escaped once more for the string level.
desktop_exec_argument() {
  local value=${1//%/%%}
  local reserved=$' \t"\'\\><~|&;$*?#()`'
  if [[ $value == *[$reserved]* ]]; then
    local bs='\'
    value=${value//"$bs"/"$bs$bs$bs$bs"}
    value=${value//'"'/"$bs$bs"'"'}
    value=${value//'`'/"$bs$bs"'`'}
    value=${value//'$'/"$bs$bs"'$'}
    value="\"$value\""
  fi
  printf '%s' "$value"
}

# register_desktop_entry <program> <folder of marlox-zidodev.desktop, .svg and -mime.xml>
register_desktop_entry() {
  [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || return 0
  local program=$1 source=$2
  local data="${XDG_DATA_HOME:-$HOME/.local/share}"
  [[ $program == *$'\n'* ]] && return 0  # an entry cannot name such a path
  mkdir -p "$data/applications" "$data/mime/packages" 2>/dev/null || return 0
  local entry="$data/applications/marlox-zidodev.desktop" exec line out=""
  exec=$(desktop_exec_argument "$program")
  while IFS= read -r line || [ -n "$line" ]; do
    [[ $line == "Exec=marlox-zidodev "* ]] && line="Exec=$exec ${line#Exec=marlox-zidodev }"
    out+="$line"$'\n'
  done <"$source/marlox-zidodev.desktop" || return 0
  { printf '%s' "$out" >"$entry.new" && mv -f "$entry.new" "$entry"; } 2>/dev/null || return 0
  local icons="$data/icons/hicolor"
  if mkdir -p "$icons/scalable/apps" 2>/dev/null &&
    cp -f "$source/marlox-zidodev.svg" "$icons/scalable/apps/marlox-zidodev.svg" 2>/dev/null; then
    # A theme cache left by another program would hide the new icon until it is rebuilt.
    if [ -f "$icons/icon-theme.cache" ] && command -v gtk-update-icon-cache >/dev/null; then
      gtk-update-icon-cache -q -t -f "$icons" >/dev/null 2>&1
    fi
  fi
  cp -f "$source/marlox-zidodev-mime.xml" "$data/mime/packages/marlox-zidodev.xml" 2>/dev/null || return 0
  if command -v update-mime-database >/dev/null; then update-mime-database "$data/mime" >/dev/null 2>&1; fi
  if command -v update-desktop-database >/dev/null; then update-desktop-database "$data/applications" >/dev/null 2>&1; fi
  if command -v xdg-mime >/dev/null; then
    xdg-mime default marlox-zidodev.desktop x-scheme-handler/marlox-offload application/x-mhl+xml \
      application/x-ascmhl-chain+xml >/dev/null 2>&1
  fi
  return 0
}
