#!/usr/bin/env bash
# mingw-deps.sh TOOLCHAIN_FILE OUT_DIR: cross-builds Debian's expat and libzip (their
# source packages, with Debian's patches) for the Windows build as static libraries,
# on Debian's zlib for mingw-w64, and installs them under OUT_DIR. Does nothing when
# OUT_DIR already holds both: the build tree keeps them. Needs a deb-src entry
# (scripts/setup.sh adds one) and dpkg-dev.
set -euo pipefail
toolchain=$1 out=$2
if [ -f "$out/lib/libzip.a" ] && [ -f "$out/lib/libexpat.a" ]; then exit 0; fi
prefix=$(sed -n 's/^set(QEL_MINGW_PREFIX \(.*\))$/\1/p' "$toolchain")
[ -n "$prefix" ] || { echo "mingw-deps: no QEL_MINGW_PREFIX in $toolchain" >&2; exit 1; }
src=$out/src
rm -rf "$src"
mkdir -p "$src"
( cd "$src" && apt-get source -qq expat libzip >/dev/null 2>"$src/apt.log" ) \
  || { echo "mingw-deps: apt-get source failed:" >&2; cat "$src/apt.log" >&2; exit 1; }
common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$out"
        -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_POSITION_INDEPENDENT_CODE=OFF)
build() {  # build NAME SOURCE_DIR cmake-options...
  local name=$1 dir=$2
  shift 2
  cmake -S "$dir" -B "$src/build-$name" "${common[@]}" "$@" >"$src/$name.log" 2>&1 \
    && cmake --build "$src/build-$name" >>"$src/$name.log" 2>&1 \
    && cmake --install "$src/build-$name" >>"$src/$name.log" 2>&1 \
    || { echo "mingw-deps: $name failed, see $src/$name.log" >&2; tail -n 20 "$src/$name.log" >&2; exit 1; }
}
# expat by its CMake build, with what Debian's rules give its own build: XML_GE set to 1
# and XML_DTD defined as 1 (Debian's patches test both for 1; expat's CMake header would
# define XML_DTD empty).
expat_dir=$(echo "$src"/expat-*/expat)
sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$expat_dir/expat_config.h.cmake"
build expat "$expat_dir" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=ON -DCMAKE_C_FLAGS=-DXML_GE=1
build libzip "$(echo "$src"/libzip-*/)" -DBUILD_SHARED_LIBS=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
  -DENABLE_ZSTD=OFF -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
  -DZLIB_LIBRARY="/usr/$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$prefix/include"
# The sources are not needed once the libraries are installed.
rm -rf "$src"/expat-* "$src"/libzip-* "$src"/build-*
