#!/usr/bin/env bash
# run_msi.sh WINE32 BIN32 MSI32 WINE64 BIN64 MSI64 CREATE_VBS: the two installers under
# Wine. Each installs per machine with msiexec /qn, and the script host and compiled
# client of its bitness then create and call the component; both sit side by side;
# uninstalling one leaves the other working; uninstalling both leaves neither files nor
# any key of ours in either registry view.
set -uo pipefail
wine32=$1 bin32=$2 msi32=$3 wine64=$4 bin64=$5 msi64=$6 vbs=$7
export WINEDEBUG=-all
[ -f "$msi64" ] || { echo "no 64-bit installer at $msi64"; exit 77; }
. "$(dirname "$0")/our_keys.sh"
fail=0
declare -A wine=([32]=$wine32 [64]=$wine64) bin=([32]=$bin32 [64]=$bin64) msi=([32]=$msi32 [64]=$msi64)
declare -A sys=([32]=syswow64 [64]=system32) dir=([32]="Program Files (x86)" [64]="Program Files")
script=$(winepath -w "$vbs")
drive_c=$(winepath -u 'C:\' 2>/dev/null)

# What the earlier tests registered with regsvr32 goes first: only the packages count here.
for b in 32 64; do
  for dll in QelImport.dll nvx10.dll; do
    "${wine[$b]}" "C:\\windows\\${sys[$b]}\\regsvr32.exe" /s /u "$(winepath -w "${bin[$b]}/$dll")"
  done
done
step="before installing"
nothing_left "$wine64" "$step"

msiexec() {  # msiexec BITS /i|/x
  "${wine[$1]}" msiexec "$2" "$(winepath -w "${msi[$1]}")" /qn || { echo "msiexec $2 (${1}-bit) failed"; fail=1; }
}
expect() {  # expect BITS works|absent
  local b=$1 want=$2 out
  out=$("${wine[$b]}" "C:\\windows\\${sys[$b]}\\cscript.exe" //nologo "$script" 2>&1 | tr -d '\r')
  local client
  client=$("${wine[$b]}" "${bin[$b]}/qel_early_client.exe" 2>&1 | tr -d '\r')
  if [ "$want" = works ]; then
    [ "$out" = "call 0 False" ] || { echo "$step: $b-bit script host: $out"; fail=1; }
    grep -qxF "early: False" <<<"$client" || { echo "$step: $b-bit client:"; echo "$client"; fail=1; }
    [ -f "$drive_c/${dir[$b]}/QelImport/QelImport.dll" ] || { echo "$step: no $b-bit QelImport.dll installed"; fail=1; }
  else
    [ "$out" = "create 429" ] || { echo "$step: $b-bit script host: $out"; fail=1; }
    [ ! -e "$drive_c/${dir[$b]}/QelImport" ] || { echo "$step: ${dir[$b]}/QelImport left"; fail=1; }
  fi
}

step="32-bit installed"; msiexec 32 /i; expect 32 works; expect 64 absent
step="both installed"; msiexec 64 /i; expect 32 works; expect 64 works
step="32-bit uninstalled"; msiexec 32 /x; expect 32 absent; expect 64 works
step="both uninstalled"; msiexec 64 /x; expect 32 absent; expect 64 absent
nothing_left "$wine64" "$step"
[ $fail -eq 0 ] && echo "installers: install, side by side and uninstall as they should"
exit $fail
