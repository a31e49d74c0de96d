#!/usr/bin/env bash
# Builds the Debian package and checks it: the desktop entry, the AppStream
# metainfo, lintian, the package's contents and dependencies; then installs it
# with apt, runs the installed programs, removes it again and checks that
# nothing is left.
# Installing needs root (or sudo) on a machine where that is harmless.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=build-package

# shellcheck source=scripts/apt.sh
source scripts/apt.sh
# shellcheck source=tests/lib/harness.sh
source tests/lib/harness.sh
harness_init package

installed() { dpkg-query -W -f='${Status}' vlmax 2>/dev/null | grep -qv 'not-installed'; }
# A check that failed after the installation leaves no package behind.
installed_here=0
at_exit '((installed_here)) && installed && apt_get remove --purge vlmax >/dev/null 2>&1'

# --- build ------------------------------------------------------------------
PACKAGE_BUILD_DIR=$build_dir scripts/package.sh
shopt -s nullglob
debs=("$build_dir"/vlmax_*.deb)
shopt -u nullglob
((${#debs[@]} == 1)) || fail "expected one vlmax_*.deb in $build_dir, found ${#debs[@]}"
deb=$root/${debs[0]}
version=$(sed -n 's/^project(VelmiraMax VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
[[ $(basename "$deb") == "vlmax_${version}_${arch}.deb" ]] \
  || fail "package is named $(basename "$deb"), expected vlmax_${version}_${arch}.deb"

# --- control fields -----------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == vlmax ]] || fail "Package is '$(field Package)'"
[[ $(field Version) == "$version" ]] || fail "Version is '$(field Version)'"
[[ $(field Section) == utils ]] || fail "Section is '$(field Section)'"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
depends=$(field Depends)
depends_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*//; s/ //g')
# Worked out by dpkg-shlibdeps from the two programs (Qt D-Bus for the
# desktop portal's colour scheme).
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 libqt6dbus6; do
  grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done
# Without Qt's Wayland plugin the program runs through XWayland on a Wayland
# desktop; without Liberation Sans the windows are not drawn in their face.
recommends_names=$(tr ',|' '\n\n' <<<"$(field Recommends)" | sed 's/(.*//; s/ //g')
for package in qt6-wayland fonts-liberation; do
  grep -qxF "$package" <<<"$recommends_names" || fail "Recommends lacks $package: $(field Recommends)"
done
homepage=$(sed -n 's/^VLMAX_HOMEPAGE_URL:STRING=//p' "$build_dir/CMakeCache.txt")
[[ -n $homepage && $(field Homepage) == "$homepage" ]] || fail "Homepage is '$(field Homepage)', not the configured '$homepage'"
pass "control fields; Depends: $depends; Recommends: $(field Recommends); Homepage: $homepage"

# A release build refuses the placeholder addresses; with real ones it
# configures.
release_options=(-G Ninja -DVLMAX_RELEASE=ON -DVLMAX_TESTS=OFF -DVLMAX_BENCH=OFF)
if cmake -S . -B "$work/release" "${release_options[@]}" >"$work/release.log" 2>&1; then
  fail "-DVLMAX_RELEASE=ON configured with the placeholder addresses"
fi
grep -q 'VLMAX_APPSTREAM_ID=' "$work/release.log" || fail "the refused release build does not name the placeholders: $(log_tail "$work/release.log")"
rm -rf "$work/release"
cmake -S . -B "$work/release" "${release_options[@]}" -DVLMAX_APPSTREAM_ID=org.velmira.vlmax \
  -DVLMAX_HOMEPAGE_URL=https://velmira.org/vlmax/ -DVLMAX_BUGTRACKER_URL=https://velmira.org/vlmax/bugs \
  "-DVLMAX_PACKAGE_MAINTAINER=Velmira Max <maint@velmira.org>" >"$work/release.log" 2>&1 ||
  fail "-DVLMAX_RELEASE=ON with real addresses does not configure: $(log_tail "$work/release.log")"
grep -q '<url type="bugtracker">https://velmira.org/vlmax/bugs</url>' "$work/release/packaging/vlmax.metainfo.xml" ||
  fail "the metainfo does not take the bug tracker's address from VLMAX_BUGTRACKER_URL"
pass "-DVLMAX_RELEASE=ON refuses the placeholder id and addresses, and takes real ones into the metainfo"

# --- contents -----------------------------------------------------------------
dpkg-deb -c "$deb" >"$work/listing"
dpkg-deb -x "$deb" "$work/root"
expected=(
  usr/bin/vlmax
  usr/bin/vlmax-cli
  usr/share/applications/vlmax.desktop
  usr/share/icons/hicolor/scalable/apps/vlmax.svg
  usr/share/pixmaps/vlmax.xpm
  usr/share/bash-completion/completions/vlmax-cli
  usr/share/man/man1/vlmax.1.gz
  usr/share/man/man1/vlmax-cli.1.gz
  usr/share/doc/vlmax/README
  usr/share/vlmax/fox.txt
  usr/share/doc/vlmax/copyright
  usr/share/doc/vlmax/changelog.gz
)
icon_sizes=(16 32 48 64 128 256)
for size in "${icon_sizes[@]}"; do
  expected+=("usr/share/icons/hicolor/${size}x${size}/apps/vlmax.png")
done
shopt -s nullglob
metainfos=("$work"/root/usr/share/metainfo/*.metainfo.xml)
shopt -u nullglob
((${#metainfos[@]} == 1)) || fail "expected one AppStream metainfo in /usr/share/metainfo, found ${#metainfos[@]}"
metainfo=${metainfos[0]}
for path in "${expected[@]}"; do
  [[ -f $work/root/$path ]] || fail "package lacks /$path"
done

# Owners and modes: everything root's, directories 0755, programs 0755,
# all other files 0644.
while read -r mode owner _ _ _ path _; do
  path=${path#./}
  [[ $owner == root/root ]] || fail "/$path belongs to $owner"
  case "$mode" in
    d*) want=drwxr-xr-x ;;
    *) if [[ $path == usr/bin/* ]]; then want=-rwxr-xr-x; else want=-rw-r--r--; fi ;;
  esac
  [[ $mode == "$want" ]] || fail "/$path has mode $mode, expected $want"
done <"$work/listing"

for program in vlmax vlmax-cli; do
  file -b "$work/root/usr/bin/$program" | grep -q ', stripped' \
    || fail "/usr/bin/$program is not stripped"
  ! readelf -S "$work/root/usr/bin/$program" | grep -Eq '\.comment|\] \.note ' \
    || fail "/usr/bin/$program keeps the compiler's .comment or .note"
done
# The package's README names only what the package holds: no links to the
# project's other files or pictures.
readme=$work/root/usr/share/doc/vlmax/README
! grep -Eq '\]\(|docs/|\.png|\.md\b' "$readme" || fail "the package's README links to files it does not hold"
grep -qF /usr/share/vlmax/fox.txt "$readme" || fail "the package's README does not say where the sample key is"
for size in "${icon_sizes[@]}"; do
  png=$work/root/usr/share/icons/hicolor/${size}x${size}/apps/vlmax.png
  file -b "$png" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" \
    || fail "${size}x${size} icon is $(file -b "$png")"
done
file -b "$work/root/usr/share/icons/hicolor/scalable/apps/vlmax.svg" | grep -q '^SVG Scalable Vector Graphics image' ||
  fail "the scalable icon is $(file -b "$work/root/usr/share/icons/hicolor/scalable/apps/vlmax.svg")"
cmp -s "$work/root/usr/share/vlmax/fox.txt" resources/fox.txt \
  || fail "the packaged fox.txt differs from resources/fox.txt"
gzip -dc "$work/root/usr/share/man/man1/vlmax-cli.1.gz" | cmp -s - packaging/vlmax-cli.1 \
  || fail "the packaged manual page differs from packaging/vlmax-cli.1"
desktop-file-validate "$work/root/usr/share/applications/vlmax.desktop" >"$work/desktop-validate" 2>&1 \
  || fail "desktop-file-validate rejects the desktop entry: $(cat "$work/desktop-validate")"
[[ ! -s $work/desktop-validate ]] || fail "desktop-file-validate has hints: $(cat "$work/desktop-validate")"
pass "contents, modes, icons, desktop entry"

# --- AppStream metainfo -----------------------------------------------------------
# What GNOME Software and KDE Discover read. --no-net: the checks of the web
# addresses need the network, which the tests do not have.
appstreamcli validate --pedantic --no-net "$metainfo" || fail "appstreamcli validate --pedantic rejects $metainfo"
# xml REGEX: what the first group of REGEX matches in the metainfo, one a line.
xml() { PATTERN=$1 perl -0ne 'print "$1\n" while m{$ENV{PATTERN}}g' "$metainfo"; }
component_id=$(xml '<id>([^<]+)</id>')
[[ $(basename "$metainfo") == "$component_id.metainfo.xml" ]] ||
  fail "the metainfo is installed as $(basename "$metainfo"), not as its id $component_id.metainfo.xml"
launchable=$(xml '<launchable type="desktop-id">([^<]+)</launchable>')
[[ -f $work/root/usr/share/applications/$launchable ]] || fail "the metainfo launches $launchable, which the package lacks"
[[ $(xml '<icon type="stock">([^<]+)</icon>') == vlmax ]] || fail "the metainfo's icon is not the theme icon vlmax"
[[ $(xml '<url type="homepage">([^<]+)</url>') == "$homepage" ]] || fail "the metainfo's home page is not $homepage"
[[ -n $(xml '<url type="bugtracker">([^<]+)</url>') ]] || fail "the metainfo names no bug tracker"
# The screenshots it shows are the ones in docs/screenshots, published
# under the same names.
shown_images=$(xml '<image>[^<]*/([^/<]+)</image>' | tr '\n' ' ')
[[ -n $shown_images ]] || fail "the metainfo shows no screenshots"
for shot in $shown_images; do
  [[ -f docs/screenshots/$shot ]] || fail "the metainfo shows $shot, which docs/screenshots lacks"
done
pass "AppStream metainfo $component_id valid (pedantic); launches $launchable; screenshots $shown_images"

# --- lintian ------------------------------------------------------------------
# Errors fail the test; warnings are shown.
lintian --fail-on error --allow-root --display-info "$deb" | tee "$work/lintian" \
  || fail "lintian reports errors"
pass "lintian: $(grep -c '^E:' "$work/lintian" || true) errors, $(grep -c '^W:' "$work/lintian" || true) warnings"

# --- install, run, remove -----------------------------------------------------
if installed; then
  echo "Removing the vlmax package that was installed before this test"
  apt_get remove --purge vlmax >/dev/null
fi

installed_here=1
apt_get install "$deb" >/dev/null || fail "apt-get install $deb failed"
dpkg-query -W -f='${Status}' vlmax | grep -q 'install ok installed' || fail "vlmax is not installed"
dpkg -L vlmax >"$work/owned"

/usr/bin/vlmax-cli --help >"$work/help" || fail "vlmax-cli --help exited with $?"
[[ -s $work/help ]] || fail "vlmax-cli --help printed nothing"
/usr/bin/vlmax-cli --version | grep -qF "$version" || fail "vlmax-cli --version does not show $version"

# The example in README.md, with the key "fox"; the code text ends with a
# blank and a line break.
printf 'fox' >"$work/fox-key"
printf 'Hello' | /usr/bin/vlmax-cli encode --key-file "$work/fox-key" >"$work/hello.code"
printf 'VLMax ÇåÈóÉ ëÈñÉå \n' | cmp -s - "$work/hello.code" \
  || fail "Hello with key fox encodes as '$(cat "$work/hello.code")'"
# A round trip with the shipped sample key and text outside ASCII.
printf 'Grüße aus Köln – 20 €\r\nzweite Zeile' >"$work/message"
/usr/bin/vlmax-cli encode --key-file /usr/share/vlmax/fox.txt <"$work/message" >"$work/code"
/usr/bin/vlmax-cli decode --key-file /usr/share/vlmax/fox.txt <"$work/code" >"$work/decoded"
cmp -s "$work/message" "$work/decoded" || fail "round trip gave '$(cat "$work/decoded")'"
pass "installed vlmax-cli encodes and decodes"

# bash-completion finds the completion where the package put it, the first
# time vlmax-cli is completed.
loaded=$(bash --norc --noprofile -c 'source /usr/share/bash-completion/bash_completion
  _completion_loader vlmax-cli >/dev/null 2>&1; complete -p vlmax-cli' 2>&1) || true
[[ $loaded == "complete -F _vlmax_cli vlmax-cli" ]] || fail "bash-completion does not load the completion of vlmax-cli: $loaded"
pass "bash-completion loads the installed completion of vlmax-cli"

# The software centres' view of the installed system: AppStream's pool.
appstreamcli refresh-cache --force >/dev/null || fail "appstreamcli refresh-cache failed"
# Read whole before it is matched: grep -q ending at the first match would
# leave appstreamcli writing into a closed pipe, a failure for pipefail.
listed=$(appstreamcli get "$component_id" 2>&1) || true
grep -qx 'Name: Velmira Max' <<<"$listed" || fail "AppStream does not list $component_id once installed: $listed"
pass "AppStream lists $component_id once installed"

if command -v man >/dev/null; then
  for page in vlmax vlmax-cli; do
    [[ $(man -w "$page") == /usr/share/man/man1/$page.1.gz ]] || fail "man does not find $page(1)"
  done
  pass "manual pages found by man"
fi

[[ -x /usr/bin/vlmax ]] || fail "/usr/bin/vlmax is missing"
if ldd /usr/bin/vlmax | grep 'not found'; then
  fail "/usr/bin/vlmax lacks libraries"
fi
# The desktop program starts and keeps running until it is stopped.
status=0
QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/vlmax >"$work/gui.log" 2>&1 || status=$?
((status == 124)) || { cat "$work/gui.log" >&2; fail "/usr/bin/vlmax ended with status $status within 5 s"; }
[[ $(command -v vlmax) == /usr/bin/vlmax ]] || fail "the desktop entry's Exec=vlmax is not found on PATH"
pass "installed vlmax links and starts"
# Where the first instruction page says: from a home folder without fox.txt.
bash tests/package/sample_key.sh /usr/share/vlmax/fox.txt || fail "the installed vlmax does not find its sample key"

# dpkg's triggers have put the icon into the theme's cache, where menus and
# docks look it up (when the cache tool is installed at all).
icon_cache=/usr/share/icons/hicolor/icon-theme.cache
if command -v gtk-update-icon-cache >/dev/null; then
  grep -qa vlmax "$icon_cache" || fail "the icon is not in $icon_cache"
  pass "icon in the theme cache"
fi

apt_get remove --purge vlmax >/dev/null || fail "apt-get remove vlmax failed"
! installed || fail "vlmax is still installed after removal"
left=()
while read -r path; do
  [[ -z $path || $path == /. ]] && continue
  if [[ -d $path && ! -L $path ]]; then
    # Shared directories stay; the package's own ones must go.
    [[ $path == */vlmax ]] && left+=("$path")
  elif [[ -e $path || -L $path ]]; then
    left+=("$path")
  fi
done <"$work/owned"
((${#left[@]} == 0)) || fail "left behind after removal: ${left[*]}"
if [[ -f $icon_cache ]] && grep -qa vlmax "$icon_cache"; then
  fail "the icon is still in $icon_cache after removal"
fi
if appstreamcli refresh-cache --force >/dev/null && appstreamcli get "$component_id" >/dev/null 2>&1; then
  fail "AppStream still lists $component_id after removal"
fi
pass "removal leaves nothing behind"
