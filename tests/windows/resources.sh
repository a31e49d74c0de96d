# shellcheck shell=bash
# shellcheck disable=SC2154  # exe, work: the sourcing script's
# The resources of VLMax.exe as icoutils read them, sourced by
# scripts/test-windows.sh once VLMax.exe is built ($exe): the icon in every
# size Windows asks for, 32-bit with alpha and the 256-pixel picture as PNG,
# and the version resource's names; those of vlmax-cli.exe beside it and its
# manifest.

need wrestool icotool iconv

log "VLMax.exe's icon and version, read with wrestool and icotool"
icon_sizes=(16 20 24 32 40 48 64 256)
wrestool -x -t 14 -n 1 "$exe" >"$work/vlmax.ico" || fail "VLMax.exe has no icon"
listed=$(icotool -l "$work/vlmax.ico")
expected_icons=
for i in "${!icon_sizes[@]}"; do
  size=${icon_sizes[i]}
  expected_icons+="--icon --index=$((i + 1)) --width=$size --height=$size --bit-depth=32 --palette-size=0"$'\n'
done
[[ $listed$'\n' == "$expected_icons" ]] ||
  fail "the icon of VLMax.exe holds"$'\n'"$listed"$'\n'"instead of"$'\n'"$expected_icons"
# The pictures by their resource names (the order of the group): the
# 256-pixel one as PNG, the others as 32-bit bitmaps.
for i in "${!icon_sizes[@]}"; do
  wrestool -x --raw -t 3 -n "$((i + 1))" "$exe" >"$work/icon-picture"
  start=$(od -An -tx1 -N16 "$work/icon-picture" | tr -d ' \n')
  if ((icon_sizes[i] == 256)); then
    [[ $start == 89504e470d0a1a0a* ]] || fail "the 256-pixel icon is not PNG: $start"
  else
    # biSize 40, then biWidth; biBitCount 32 at byte 14.
    [[ ${start:0:8} == 28000000 && ${start:28:4} == 2000 ]] ||
      fail "the ${icon_sizes[i]}-pixel icon is not a 32-bit bitmap: $start"
  fi
done
# The version resource's names, as Explorer's Details tab shows them.
expect_version() { # program file name
  local version field name value
  version=$(wrestool -x --raw -t 16 "$1" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -c '[:print:]' '\n')
  [[ -n $version ]] || fail "$2 has no version resource"
  for field in "CompanyName Velmira Max maintainers" "ProductName Velmira Max" \
    "LegalCopyright Copyright (c) 2026 Velmira Max maintainers. MIT licence." "OriginalFilename $2" \
    "ProductVersion $version_number"; do
    name=${field%% *} value=${field#* }
    grep -A3 -xF "$name" <<<"$version" | grep -qxF "$value" ||
      fail "the version resource of $2 has no $name \"$value\""
  done
}
version_number=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$(dirname "$exe")/CMakeCache.txt")
expect_version "$exe" VLMax.exe
log "the icon holds ${icon_sizes[*]} pixels, 32-bit, 256 as PNG; the version names its company, copyright and product"

cli_exe=$(dirname "$exe")/vlmax-cli.exe
if [[ -f $cli_exe ]]; then
  expect_version "$cli_exe" vlmax-cli.exe
  # A console program's manifest: no elevation, and UTF-8 as its code page
  # where Windows has it.
  manifest=$(wrestool -x --raw -t 24 "$cli_exe" 2>/dev/null || true)
  [[ $manifest == *'level="asInvoker"'* && $manifest == *'>UTF-8</activeCodePage>'* ]] ||
    fail "vlmax-cli.exe has no manifest of a console program: $(head -c 300 <<<"$manifest")"
  log "vlmax-cli.exe: its version, and a manifest that asks for UTF-8"
fi
