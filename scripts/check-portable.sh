#!/usr/bin/env bash
# The component and the runtime it needs must stay standard C++ so that they can be
# built as a Windows DLL: compile them with mingw-w64 (syntax only).
set -euo pipefail
cd "$(dirname "$0")/.."
CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
command -v "$CXX" >/dev/null || { echo "check-portable: $CXX not found (run scripts/setup.sh)"; exit 1; }
mapfile -t files < <(find src platform/com platform/nvx -name '*.cpp' | sort)
includes=()
for d in src/*/include platform/com/include platform/nvx/include platform/forms/include; do includes+=("-I$d"); done
fail=0
for f in "${files[@]}"; do
  if ! "$CXX" -std=c++20 -fsyntax-only -Wall -Wextra "${includes[@]}" "$f"; then
    echo "check-portable: $f does not compile for Windows"; fail=1
  fi
done
[ $fail -eq 0 ] && echo "check-portable: ${#files[@]} files compile with $CXX"
exit $fail
