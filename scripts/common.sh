# Shared by scripts/run and scripts/test: install what the build needs, then build.
# Sourced, not run.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="${MARLOX_BUILD_DIR:-$top/build}"

# Debian packages the build and the tests need.
packages=(
  g++ cmake ninja-build pkg-config locales
  libicu-dev libfmt-dev nlohmann-json3-dev libssl-dev libxxhash-dev
  libcurl4-openssl-dev libpugixml-dev zlib1g-dev libgtest-dev libgmock-dev
  desktop-file-utils shared-mime-info xdg-utils xxhash libxml2-utils git curl
  # the HTML checker the report documents are held to
  tidy
  exfatprogs dosfstools exfat-fuse
  e2fsprogs mount
  libblkid-dev smartmontools
  python3-venv
  qt6-base-dev qt6-base-dev-tools
  chromium
  qt6-base-dev qt6-base-dev-tools qt6-wayland libsecret-1-dev
  xvfb xauth x11-utils dbus-daemon gnome-keyring libsecret-tools
  librsvg2-bin fontconfig
  # Report type and printed pages: WOFF2 faces, shaping, drawing, PDF assembly, and the PDF tools
  # the tests read pages back with; Noto for the scripts the brand faces do not carry.
  woff2 libharfbuzz-dev libfreetype-dev libcairo2-dev libqpdf-dev qpdf poppler-utils
  # the screenshot modes' pictures and records are read back by independent tools
  pngcheck jq
  fonts-noto-core fonts-noto-cjk
  # OpenColorIO's built-in ACES and camera transforms, a test peer of the colour code (tests only)
  libopencolorio-dev
  # media read in process, and the tools that make test clips
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
  # clip thumbnails as PNG, and the tools the clip tests check our readings and pictures against
  libpng-dev pngcheck mediainfo
  # the ASC MHL reference tool beside the checkout (../shared/tools/ascmhl), a test peer
  python3-click python3-lxml python3-xxhash python3-pathspec python3-dateutil python3-packaging python3-requests
  # Unicode's normalization conformance table and a JSON reader, test peers of the card ledger
  unicode-data jq
  # The one face a render falls back on, by the files the build's fontconfig/fonts.conf names.
  fonts-dejavu-core
  # Unicode's own normalisation tests, which the catalog's name keys are checked against
  unicode-data bzip2
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; elif command -v sudo >/dev/null; then sudo "$@"; else
    echo "need root to run: $*" >&2; return 1; fi
}

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
  # Tools whose output we parse run under en_US.UTF-8; make sure the locale exists.
  if ! locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
    as_root sed -i 's/^# *\(en_US.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^en_US.UTF-8 UTF-8' /etc/locale.gen || echo 'en_US.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
    as_root locale-gen
  fi
}

# The brand faces (SIL Open Font Licence) are not packaged by Debian: the six the screens use come
# from pinned npm packages, are checked against their digests and go into the build tree with their
# licences. Without them the application draws in the system's faces and says so.
font_packages=(@expo-google-fonts/space-grotesk@0.4.1 @expo-google-fonts/ibm-plex-mono@0.4.1)
font_files=(
  "expo-google-fonts-space-grotesk-0.4.1 400Regular/SpaceGrotesk_400Regular.ttf 637578d47b0e70e02b3eb5056847dd9add17bd683234d28f5d11a6cf66ff2725"
  "expo-google-fonts-space-grotesk-0.4.1 500Medium/SpaceGrotesk_500Medium.ttf d8135bce6603398f3d0cdb478a018d7fa869b0168d037a9408cad23e030bfa7a"
  "expo-google-fonts-space-grotesk-0.4.1 600SemiBold/SpaceGrotesk_600SemiBold.ttf 279a5d22b8ab377f41706af566610667db3941b069b50187b98af09ca3b08f91"
  "expo-google-fonts-space-grotesk-0.4.1 700Bold/SpaceGrotesk_700Bold.ttf 8fb63865c6afd083723dc1775548306b7751f20397bebcb79646032c598c81b9"
  "expo-google-fonts-ibm-plex-mono-0.4.1 400Regular/IBMPlexMono_400Regular.ttf ab08018ccd276b79fb2c636bb95b9c543598f9d50505fe92506fcb4dae7810cd"
  "expo-google-fonts-ibm-plex-mono-0.4.1 500Medium/IBMPlexMono_500Medium.ttf 8ae925744d53758b67a77ea35c2fc46d7b688c7d8c04da3b579902bed0ca0e17"
)

fonts_installed() {
  local entry pack file sum
  for entry in "${font_files[@]}"; do
    read -r pack file sum <<<"$entry"
    echo "$sum  $1/$(basename "$file")" | sha256sum --quiet -c - >/dev/null 2>&1 || return 1
  done
}

install_fonts() {
  local dest="$build_dir/fonts"
  fonts_installed "$dest" && return 0
  local work entry pack file sum
  if ! command -v npm >/dev/null; then
    echo "npm is not installed: the application will draw in the system's faces" >&2
    return 0
  fi
  work=$(mktemp -d)
  if ! (cd "$work" && npm pack --silent "${font_packages[@]}" >/dev/null 2>&1); then
    echo "the brand fonts could not be fetched: the application will draw in the system's faces" >&2
    rm -rf "$work"
    return 0
  fi
  mkdir -p "$dest"
  for pack in expo-google-fonts-space-grotesk-0.4.1 expo-google-fonts-ibm-plex-mono-0.4.1; do
    mkdir -p "$work/$pack" && tar -xzf "$work/$pack.tgz" -C "$work/$pack"
  done
  for entry in "${font_files[@]}"; do
    read -r pack file sum <<<"$entry"
    if ! echo "$sum  $work/$pack/package/$file" | sha256sum --quiet -c - >/dev/null 2>&1; then
      echo "font file $file does not match its pinned digest; not installed" >&2
      continue
    fi
    cp "$work/$pack/package/$file" "$dest/"
  done
  cp "$work/expo-google-fonts-space-grotesk-0.4.1/package/LICENSE_FONT" "$dest/SpaceGrotesk-OFL.txt"
  cp "$work/expo-google-fonts-ibm-plex-mono-0.4.1/package/LICENSE_FONT" "$dest/IBMPlexMono-OFL.txt"
  rm -rf "$work"
}

build() {
  local launcher=()
  # A warm ccache beats precompiled headers and unity batches (ccache cannot reuse a compile that went
  # through a precompiled header, and a batch misses whenever one of its files changes); a cold build
  # without ccache, as in CI, uses both instead.
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DMARLOX_PCH=OFF -DMARLOX_UNITY=OFF)
  # The fonts come first: the engine embeds the report faces made from them.
  install_fonts
  cmake -S "$top" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="${MARLOX_BUILD_TYPE:-RelWithDebInfo}" "${launcher[@]}"
  cmake --build "$build_dir"
}

# The bucket tests want a local S3 server. Without moto_server or s3rver on PATH, moto goes into
# a private virtual environment in the build folder; where it cannot be fetched those tests skip.
ensure_s3_server() {
  if command -v moto_server >/dev/null || command -v s3rver >/dev/null; then return 0; fi
  local venv="$build_dir/tools/moto"
  if [ ! -x "$venv/bin/moto_server" ]; then
    rm -rf "$venv"
    if ! { python3 -m venv "$venv" && "$venv/bin/pip" install -q --disable-pip-version-check 'moto[server]'; }; then
      echo "no local S3 server could be installed: the bucket tests will skip" >&2
      return 0
    fi
  fi
  export PATH="$venv/bin:$PATH"
}

# s3rver as well, for the second run of the bucket tests (against a server that knows only its
# own key and ignores conditional writes); where it cannot be installed that run skips.
ensure_s3rver() {
  if command -v s3rver >/dev/null; then return 0; fi
  local dir="$build_dir/tools/s3rver"
  if [ ! -x "$dir/node_modules/.bin/s3rver" ]; then
    if ! command -v npm >/dev/null || ! npm install --prefix "$dir" --no-audit --no-fund --silent s3rver@3.7.1 >/dev/null; then
      echo "s3rver could not be installed: the bucket tests against it will skip" >&2
      return 0
    fi
  fi
  export PATH="$PATH:$dir/node_modules/.bin"
}

# smpte-timecode (npm), the peer the timecode tests compare drop-frame and non-drop labels with;
# where it cannot be installed those tests skip.
ensure_smpte_timecode() {
  local dir="$build_dir/tools/smpte-timecode"
  if [ ! -f "$dir/node_modules/smpte-timecode/package.json" ]; then
    if ! command -v npm >/dev/null || ! npm install --prefix "$dir" --no-audit --no-fund --silent smpte-timecode@1.3.6 >/dev/null; then
      echo "smpte-timecode could not be installed: the timecode peer test will skip" >&2
      return 0
    fi
  fi
  export NODE_PATH="$dir/node_modules${NODE_PATH:+:$NODE_PATH}"
}
