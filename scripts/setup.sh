#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: prints nothing when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6 libgl-dev qt6-translations-l10n
  libsqlite3-dev sqlite3 libpq-dev postgresql postgresql-client liburing-dev
  libicu-dev libssl-dev
  libzip-dev libexpat1-dev libisal-dev zlib1g-dev libxlsxwriter-dev libmd-dev
  clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix wine wine64 wine64-tools fonts-wine
  g++-mingw-w64-i686-posix wine32:i386 libz-mingw-w64-dev dpkg-dev wixl
  libgnutls30:amd64 libgnutls30:i386  # Wine's bcrypt does AES through GnuTLS (only a recommends)
  python3 python3-xlrd python3-xlwt python3-openpyxl
  fonts-wqy-zenhei fonts-wqy-microhei
  xvfb xauth xdotool x11-apps
  time unzip
)

# Debian's sources of expat and libzip, which the Windows build cross-compiles
# (scripts/mingw-deps.sh): a deb-src entry beside each of the machine's own apt sources.
SRC_LIST=/etc/apt/sources.list.d/qel-deb-src.sources
SRC_ONELINE=/etc/apt/sources.list.d/qel-deb-src.list
need_sources=0
if [ ! -f "$SRC_LIST" ] && [ ! -f "$SRC_ONELINE" ]; then need_sources=1; fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && [ $need_sources -eq 0 ] && exit 0

SUDO=()
if [ "$(id -u)" -ne 0 ]; then SUDO=(sudo); fi
if [ $need_sources -eq 1 ]; then
  shopt -s nullglob
  deb822=(/etc/apt/sources.list.d/*.sources)
  if [ ${#deb822[@]} -gt 0 ]; then
    sed 's/^Types: deb$/Types: deb-src/' "${deb822[@]}" | "${SUDO[@]}" tee "$SRC_LIST" >/dev/null
  fi
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${SUDO[@]}" tee "$SRC_ONELINE" >/dev/null
  fi
  shopt -u nullglob
  [ ${#missing[@]} -eq 0 ] && { "${SUDO[@]}" apt-get update -qq; exit 0; }
fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# 32-bit Wine, for the 32-bit Windows build's tests.
if ! dpkg --print-foreign-architectures | grep -qx i386; then "${SUDO[@]}" dpkg --add-architecture i386; fi
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
