# shellcheck shell=bash
# shellcheck disable=SC2154  # build, work, cli, key_file: the sourcing script's
# The Windows downloads under Wine, sourced by scripts/test-windows.sh once
# its end-to-end functions (start_vlmax, answer_notice, code_text) are
# defined and its X server and Wine session run:
#
#   - cmake --install puts the distribution alone into a folder: VLMax.exe,
#     vlmax-cli.exe when it is built, fox.txt, LICENSE.txt and README.txt;
#   - the zip holds that folder and nothing else; unpacked, VLMax.exe runs
#     from it, loads fox and encodes;
#   - the installer, per user and without questions (msiexec /qn), puts the
#     same files into the user's programs folder with a Start-menu shortcut
#     and an entry among the installed programs; the program started where
#     the shortcut points loads fox and encodes; a later version (made here
#     with packaging/windows/msi.cmake) replaces it; msiexec /x leaves no
#     file, folder or registry key of it behind.

need cpack unzip wixl msiinfo winepath

log "the Windows downloads: cpack --preset windows"
rm -f "$build"/VelmiraMax-*-win64.{zip,msi}
cpack --preset windows >"$work/cpack.log" 2>&1 || fail "cpack could not make the downloads:"$'\n'"$(log_tail "$work/cpack.log")"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
download=VelmiraMax-$version-win64
zip_file=$build/$download.zip msi_file=$build/$download.msi
[[ -f $zip_file && -f $msi_file ]] || fail "cpack did not make $download.zip and $download.msi in $build"
log "made $download.zip ($(stat -c %s "$zip_file") bytes) and $download.msi ($(stat -c %s "$msi_file") bytes)"
# Their sums, as published beside them.
[[ $(cut -d' ' -f3 "$build/SHA256SUMS" 2>/dev/null | sort) == "$(printf '%s\n' "$download.msi" "$download.zip")" ]] ||
  fail "SHA256SUMS does not list the zip and the MSI alone: $(cat "$build/SHA256SUMS" 2>&1)"
(cd "$build" && sha256sum --quiet -c SHA256SUMS) >"$work/sums.log" 2>&1 ||
  fail "the downloads do not have the sums of SHA256SUMS:"$'\n'"$(log_tail "$work/sums.log")"

# What the distribution holds: the programs, the sample key, the licence and
# the read-me, and nothing of the tests.
distribution=(LICENSE.txt README.txt VLMax.exe fox.txt)
[[ -f $build/vlmax-cli.exe ]] && distribution+=(vlmax-cli.exe)
expected_files=$(printf '%s\n' "${distribution[@]}" | sort)

# Checks that a folder holds the distribution: the files alone, the program
# and the key as built.
expect_distribution() { # folder what
  local found
  found=$(cd "$1" && find . -mindepth 1 -printf '%P\n' | sort)
  [[ $found == "$expected_files" ]] ||
    fail "$2 holds"$'\n'"$found"$'\n'"instead of"$'\n'"$expected_files"
  cmp -s "$1/VLMax.exe" "$build/VLMax.exe" || fail "the VLMax.exe of $2 is not the one built"
  cmp -s "$1/fox.txt" "$key_file" || fail "the fox.txt of $2 is not resources/fox.txt"
  if [[ -f $build/vlmax-cli.exe ]]; then
    cmp -s "$1/vlmax-cli.exe" "$build/vlmax-cli.exe" || fail "the vlmax-cli.exe of $2 is not the one built"
  fi
  # Notepad before Windows 10 shows a file of LF-only lines as one line.
  local text lines
  for text in "$1"/*.txt; do
    lines=$(LC_ALL=C grep -c -v $'\r$' "$text" || true)
    ((lines == 0)) || fail "$(basename "$text") of $2 has $lines lines that do not end in CR LF"
  done
}

log "cmake --install: the distribution alone"
cmake --install "$build" --prefix "$work/install" >/dev/null || fail "cmake --install failed"
expect_distribution "$work/install" "the installed folder"

log "the zip: one folder, $download, with the distribution"
bad_entries=$(unzip -Z1 "$zip_file" | grep -v "^$download/" || true)
[[ -z $bad_entries ]] || fail "the zip holds entries outside the folder $download: $bad_entries"
rm -rf "$work/unzipped"
unzip -q "$zip_file" -d "$work/unzipped"
portable=$work/unzipped/$download
expect_distribution "$portable" "the zip"

# Starts the program, gets the key fox beside it, encodes a typed message,
# checks the code text with vlmax-cli and closes the program.
encode_with_fox() { # folder (Unix path) program (Windows path) what
  local message="Hello from $3" code
  start_program "$1" wine "$2"
  wait_windows '^Velmira Max$' 1 30
  main=$(windows_titled '^Velmira Max$')
  wait_focus "$main"
  click_control Form1 Text1
  type_to "$main" "$message"
  click_control Form1 Text3
  type_to "$main" fox
  click_control Form1 Command4  # "Get Key"
  click_control Form1 Option1   # "Encrypt / Encode"
  answer_notice
  code=$(code_text)
  [[ $(printf '%s' "$code" | "$cli" --key-file "$key_file" decode) == "$message" ]] ||
    fail "the code text of $3 does not decode into '$message' with vlmax-cli"
  activate "$main"
  key_to "$main" alt+F4
  wait_program_exit
  ((exit_status == 0)) || fail "$3 ended with status $exit_status"
}

log "the zip: VLMax.exe started in the unpacked folder loads fox and encodes"
encode_with_fox "$portable" VLMax.exe "VLMax.exe from the zip"

# --- The installer ----------------------------------------------------------

# The installer's properties, one "name<TAB>value" a line.
msi_property() { # file name
  msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'
}
log "the installer: per user, no administrator"
# Word count 8: no elevated privileges needed; no ALLUSERS: the user's own.
word_count=$(msiinfo suminfo "$msi_file" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
(((word_count & 8) == 8)) || fail "the installer asks for administrator rights (word count $word_count)"
[[ -z $(msi_property "$msi_file" ALLUSERS) ]] || fail "the installer installs for all users"
product_code=$(msi_property "$msi_file" ProductCode)
[[ $(msi_property "$msi_file" ProductVersion) == "$version" ]] || fail "the installer is not version $version"

local_appdata=$(wine cmd /c echo %LOCALAPPDATA% 2>/dev/null | tr -d '\r')
appdata=$(wine cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
install_dir="$local_appdata\\Programs\\Velmira Max"
shortcut="$appdata\\Microsoft\\Windows\\Start Menu\\Programs\\Velmira Max.lnk"
unix_install_dir=$(winepath -u "$install_dir" 2>/dev/null)
unix_shortcut=$(winepath -u "$shortcut" 2>/dev/null)
unix_user_programs=$(dirname "$unix_install_dir")
[[ ! -e $unix_install_dir && ! -e $unix_shortcut ]] || fail "Velmira Max is installed before the test installs it"

# The programs that Wine lists as installed, "{product code}|||name" a line.
installed_programs() { bounded 60 wine uninstaller --list 2>/dev/null | tr -d '\r' | grep -i 'Velmira' || true; }
msiexec_quietly() { # what msiexec arguments...
  local what=$1
  shift
  bounded 180 wine msiexec "$@" /qn >"$work/msiexec.log" 2>&1 ||
    fail "msiexec $* /qn ($what) failed:"$'\n'"$(log_tail "$work/msiexec.log")"
}

log "the installer: msiexec /i $download.msi /qn"
msiexec_quietly "install" /i "$(winepath -w "$msi_file")"
[[ -d $unix_install_dir ]] || fail "nothing was installed into $install_dir"
expect_distribution "$unix_install_dir" "the program's folder $install_dir"
[[ -f $unix_shortcut ]] || fail "no Start-menu shortcut $shortcut"
[[ $(installed_programs) == "$product_code|||Velmira Max" ]] ||
  fail "the installed programs list '$(installed_programs)', not Velmira Max as $product_code"
mapfile -t shortcut_points < <(cd "$build" && wine shortcut_probe.exe "$shortcut" | tr -d '\r')
[[ ${shortcut_points[0]:-} == "$install_dir\\VLMax.exe" ]] ||
  fail "the shortcut starts '${shortcut_points[0]:-}', not $install_dir\\VLMax.exe"
log "the shortcut starts ${shortcut_points[0]} in ${shortcut_points[1]:-}"

# The uninstall entry says where the program is, for tools that look there.
uninstall_entry() { # product code
  local hive
  for hive in HKCU HKLM; do
    bounded 60 wine reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" /v InstallLocation \
      2>/dev/null | tr -d '\r' | sed -n 's/^ *InstallLocation *REG_SZ *//p' | grep . && return 0
  done
  return 1
}
location=$(uninstall_entry "$product_code") || fail "the uninstall entry of $product_code has no InstallLocation"
[[ ${location%\\} == "$install_dir" ]] || fail "the uninstall entry's InstallLocation is '$location', not $install_dir"

# vlmax-cli from a command prompt opened after the install, in another
# folder: the installer put its folder on the user's PATH, once.
user_path() { bounded 60 wine reg query 'HKCU\Environment' /v PATH 2>/dev/null | tr -d '\r' | sed -n 's/^ *PATH *REG[_A-Z]* *//p'; }
cli_from_prompt() { (cd "$work" && bounded 60 wine cmd /c vlmax-cli --version 2>&1 | tr -d '\r'); }
expect_cli_on_path() { # what
  local on_path
  on_path=$(user_path | tr ';' '\n' | grep -cixF -e "$install_dir" -e "$install_dir\\" || true)
  ((on_path == 1)) || fail "$1: the user's PATH holds the program's folder $on_path times: $(user_path)"
  [[ $(cli_from_prompt) == "vlmax-cli $version" ]] || fail "$1: a new command prompt runs no vlmax-cli: $(cli_from_prompt)"
}
if [[ -f $build/vlmax-cli.exe ]]; then
  expect_cli_on_path "after the install"
  log "a new command prompt finds vlmax-cli: $(cli_from_prompt)"
fi

log "the installer: the program started where the shortcut points loads fox and encodes"
encode_with_fox "$(winepath -u "${shortcut_points[1]:-$install_dir}")" "${shortcut_points[0]}" \
  "the installed VLMax.exe"

log "the installer: a later version replaces it"
later_version=${version%.*}.$((${version##*.} + 1))
later_msi=$work/VelmiraMax-$later_version-win64.msi
cmake -D "VLMAX_MSI_SOURCE=$portable" -D "VLMAX_MSI_OUTPUT=$later_msi" \
  -D "VLMAX_MSI_VERSION=$later_version" -P "$build/packaging/windows/msi.cmake" >"$work/msi.log" 2>&1 ||
  fail "cannot make the installer of version $later_version:"$'\n'"$(log_tail "$work/msi.log")"
later_code=$(msi_property "$later_msi" ProductCode)
[[ $later_code != "$product_code" && $(msi_property "$later_msi" UpgradeCode) == "$(msi_property "$msi_file" UpgradeCode)" ]] ||
  fail "version $later_version has the product code $later_code and the upgrade code of another product"
msiexec_quietly "upgrade" /i "$(winepath -w "$later_msi")"
[[ $(installed_programs) == "$later_code|||Velmira Max" ]] ||
  fail "after the upgrade the installed programs list '$(installed_programs)', not Velmira Max $later_version alone"
expect_distribution "$unix_install_dir" "the program's folder after the upgrade"
[[ -f $unix_shortcut ]] || fail "the upgrade took the Start-menu shortcut away"
if [[ -f $build/vlmax-cli.exe ]]; then
  expect_cli_on_path "after the upgrade"
fi

log "the installer: msiexec /x leaves nothing behind"
msiexec_quietly "uninstall" /x "$later_code"
[[ -z $(installed_programs) ]] || fail "after msiexec /x the installed programs still list '$(installed_programs)'"
[[ ! -e $unix_install_dir ]] || fail "msiexec /x left $install_dir: $(ls -A "$unix_install_dir")"
[[ ! -e $unix_user_programs ]] || fail "msiexec /x left the programs folder, which held nothing else: $(ls -A "$unix_user_programs")"
[[ ! -e $unix_shortcut ]] || fail "msiexec /x left the shortcut $shortcut"
[[ -z $(user_path | tr ';' '\n' | grep -iF 'Velmira') ]] || fail "msiexec /x left the program's folder on PATH: $(user_path)"
left=$(find "$WINEPREFIX/drive_c" \( -iname '*velmira*' -o -iname 'vlmax*' \) -print)
[[ -z $left ]] || fail "msiexec /x left files: $left"
if wine reg query 'HKCU\Software\Velmira Max' >/dev/null 2>&1; then
  fail "msiexec /x left the registry key HKCU\\Software\\Velmira Max"
fi
for hive in HKCU HKLM; do
  wine reg export "$hive" "$(winepath -w "$work/$hive.reg")" /y >/dev/null 2>&1 || fail "cannot export $hive"
  # reg writes UTF-16.
  left=$(iconv -f UTF-16LE -t UTF-8 "$work/$hive.reg" | grep -i -e 'velmira' -e "${product_code//[\{\}]/}" \
    -e "${later_code//[\{\}]/}" || true)
  [[ -z $left ]] || fail "msiexec /x left in $hive:"$'\n'"$left"
done
log "the downloads install, run, upgrade and uninstall"
