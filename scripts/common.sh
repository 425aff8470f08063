# Shared by scripts/run and scripts/test: install what the build needs, then build.
# Sourced, not run.

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir="${MARLOX_BUILD_DIR:-$top/build}"

# Debian packages the build and the tests need.
packages=(
  g++ cmake ninja-build pkg-config locales
  libicu-dev libfmt-dev nlohmann-json3-dev libssl-dev libxxhash-dev
  libcurl4-openssl-dev libpugixml-dev zlib1g-dev libgtest-dev libgmock-dev
  desktop-file-utils xxhash libxml2-utils curl
  exfatprogs dosfstools exfat-fuse
  e2fsprogs mount
  libblkid-dev smartmontools
  python3-venv
  chromium
  qt6-base-dev qt6-base-dev-tools qt6-wayland libsecret-1-dev
  xvfb xauth x11-utils dbus-daemon gnome-keyring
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

build() {
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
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
