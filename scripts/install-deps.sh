#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, skipping those
# already present. Usage: scripts/install-deps.sh [run|package|windows|test]
#   run      building and running the programs
#   package  also making the Debian package and checking it
#   windows  building the Windows program and its downloads, and their tests
#            under Wine (scripts/test-windows.sh), without the rest
#   test     everything scripts/test.sh needs
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/apt.sh
source scripts/apt.sh

profile="${1:-test}"

# Qt's private headers and libwayland-client for the program's end on
# Wayland (desktop/qt/wayland_end.cpp), which reaches Qt's connection to the
# compositor.
run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libwayland-dev
  libgl-dev libicu-dev libxcb1-dev libx11-dev
  fonts-liberation qt6-wayland
)
# cpack needs dpkg-shlibdeps (dpkg-dev) and file to work out the package's
# dependencies; the icons are drawn with ImageMagick and rsvg-convert. The
# rest checks the package: its desktop entry, its AppStream metainfo, its
# completion; the installed program is driven in an X server of its own.
package_packages=(
  dpkg-dev file imagemagick librsvg2-bin
  lintian desktop-file-utils appstream bash-completion
  xvfb xauth xdotool xclip x11-utils
)
# The Windows build with mingw-w64, its icon and its installer; its tests
# under Wine in an X server, against the Linux vlmax-cli and vlmax-layout,
# whose build (the run packages) has its tests and benchmarks too.
windows_packages=(
  googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix wine wine64 fonts-wine wixl msitools icoutils unzip imagemagick librsvg2-bin
  xvfb xauth xdotool xclip x11-utils python3
)
test_packages=(
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth xdotool xclip x11-utils x11-xserver-utils xfwm4 dbus dbus-x11 adwaita-qt6 qt6-gtk-platformtheme
  xfce4-clipman trayer
  sway wtype wl-clipboard grim jq libwayland-dev libxkbcommon-dev mutter xwayland
  g++-mingw-w64-x86-64-posix wine wine64 fonts-wine wixl msitools icoutils unzip
  fakeroot perl gettext
  emscripten chromium chromium-driver python3-selenium firefox-esr webkit2gtk-driver
)

case $profile in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  windows) packages=("${run_packages[@]}" "${windows_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "install-deps.sh: unknown profile '$profile' (run, package, windows or test)" >&2
    exit 2
    ;;
esac

# npm comes with some builds of node itself; Debian's only where none is there.
if [[ $profile == test ]] && ! command -v npm >/dev/null; then
  packages+=(npm)
fi

mapfile -t missing < <(missing_packages "${packages[@]}")

if ((${#missing[@]} > 0)); then
  echo "Installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -qq --no-install-recommends "${missing[@]}"
fi

# The web tests drive Firefox through puppeteer-core, pinned in
# tests/web/package-lock.json; installed again only when the lock changed.
if [[ $profile == test ]]; then
  lock=tests/web/package-lock.json
  stamp=tests/web/node_modules/.package-lock.json
  if [[ ! -f $stamp || $lock -nt $stamp ]]; then
    (cd tests/web && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
  fi
fi
