#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, skipping those
# already present. Usage: scripts/install-deps.sh [run|test]
set -euo pipefail

profile="${1:-test}"

run_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev libicu-dev libxcb1-dev libx11-dev
  fonts-liberation qt6-wayland
)
test_packages=(
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool xclip x11-utils x11-xserver-utils imagemagick xfwm4 dbus dbus-x11 adwaita-qt6 qt6-gtk-platformtheme
  xfce4-clipman trayer
  sway wtype wl-clipboard grim jq libwayland-dev libxkbcommon-dev
  g++-mingw-w64-x86-64-posix wine wine64 fonts-wine
  lintian desktop-file-utils appstream bash-completion librsvg2-bin dpkg-dev file fakeroot perl
  emscripten chromium chromium-driver python3-selenium
)

packages=("${run_packages[@]}")
if [[ "$profile" == test ]]; then
  packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
