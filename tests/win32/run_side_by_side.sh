#!/usr/bin/env bash
# run_side_by_side.sh WINE32 BIN32 WINE64 BIN64 CREATE_VBS: the 32-bit and the 64-bit
# build registered in one prefix, each by its own regsvr32. Each bitness's compiled
# client (early and late bound) and script host work while its build is registered and
# get "class not registered" (429 in the script) once it is not, whatever the other
# build does; unregistering both leaves no key of ours in either registry view.
set -uo pipefail
wine32=$1 bin32=$2 wine64=$3 bin64=$4 vbs=$5
export WINEDEBUG=-all
[ -f "$bin64/QelImport.dll" ] || { echo "no 64-bit build in $bin64"; exit 77; }
fail=0
declare -A wine=([32]=$wine32 [64]=$wine64) bin=([32]=$bin32 [64]=$bin64) sys=([32]=syswow64 [64]=system32)
script=$(winepath -w "$vbs")
. "$(dirname "$0")/our_keys.sh"

regsvr() {  # regsvr BITS [/u]
  local b=$1
  shift
  for dll in nvx10.dll QelImport.dll; do
    "${wine[$b]}" "C:\\windows\\${sys[$b]}\\regsvr32.exe" /s "$@" "$(winepath -w "${bin[$b]}/$dll")" \
      || { echo "regsvr32 $* $dll ($b-bit) failed"; fail=1; }
  done
}
# expect BITS works|absent: the client and the script host of that bitness.
expect() {
  local b=$1 want=$2 out vbs
  out=$("${wine[$b]}" "${bin[$b]}/qel_early_client.exe" 2>&1 | tr -d '\r')
  vbs=$("${wine[$b]}" "C:\\windows\\${sys[$b]}\\cscript.exe" //nologo "$script" 2>&1 | tr -d '\r')
  if [ "$want" = works ]; then
    local typelib=win$b
    [ "$b" = 32 ] && typelib=win32
    for line in "early: False" "typelib: $typelib" "late: False" "bits: $b"; do
      grep -qxF "$line" <<<"$out" || { echo "$b-bit client, $step: no \"$line\" in:"; echo "$out"; fail=1; }
    done
    [ "$vbs" = "call 0 False" ] || { echo "$b-bit script host, $step: $vbs"; fail=1; }
  else
    grep -qx "progid: 0x800401F3\|create: 0x80040154" <<<"$out" \
      || { echo "$b-bit client, $step: created though unregistered:"; echo "$out"; fail=1; }
    [ "$vbs" = "create 429" ] || { echo "$b-bit script host, $step: $vbs"; fail=1; }
  fi
}
step="both registered"
regsvr 32; regsvr 64
expect 32 works; expect 64 works
step="32-bit unregistered"
regsvr 32 /u
expect 32 absent; expect 64 works
step="32-bit registered again"
regsvr 32
expect 32 works; expect 64 works
step="64-bit unregistered"
regsvr 64 /u
expect 64 absent; expect 32 works
step="both unregistered"
regsvr 32 /u
expect 32 absent; expect 64 absent
nothing_left "$wine64" "$step"
[ $fail -eq 0 ] && echo "side by side: both views kept apart"
exit $fail
