# Sourced by the registration tests. nothing_left WINE64 WHAT: fails (sets fail=1) for
# each key of ours still in either registry view.
our_keys=(
  'HKCR\QelImport.Import'
  'HKCR\QelImport.Spreadsheet'
  'HKCR\NVX.Dictionary'
  'HKCR\NVX.Vector'
  'HKCR\CLSID\{7C4E2A91-3B5D-4F68-A1C2-9D8E6F0B4A37}'
  'HKCR\CLSID\{8B3E5D71-2C4A-4F19-B6E0-7A1D9C3F5E28}'
  'HKCR\CLSID\{3D8A5C24-7E4F-4B0A-9C63-58E1F2A4B7D0}'
  'HKCR\CLSID\{3D8A5C25-7E4F-4B0A-9C63-58E1F2A4B7D0}'
  'HKCR\TypeLib\{A5D3F7C2-1E4B-4B96-8C0A-3F2E5D7B9C14}'
  'HKCR\TypeLib\{3D8A5C21-7E4F-4B0A-9C63-58E1F2A4B7D0}'
  'HKCR\Interface\{2E9B6D14-8A3C-4C71-B5F0-6A1D3E7C9B82}'
  'HKCR\Interface\{3D8A5C22-7E4F-4B0A-9C63-58E1F2A4B7D0}'
  'HKCR\Interface\{3D8A5C23-7E4F-4B0A-9C63-58E1F2A4B7D0}'
)
nothing_left() {
  local wine64=$1 what=$2 key view
  for key in "${our_keys[@]}"; do
    for view in 32 64; do
      if "$wine64" reg query "$key" "/reg:$view" >/dev/null 2>&1; then
        echo "$what: $key left in the $view-bit view"
        fail=1
      fi
    done
  done
}
