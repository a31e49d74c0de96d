#!/usr/bin/env bash
# Copies the screenshots that the README and docs/ show from where the test
# suite took them (build/, build-windows/, build-web/) into docs/screenshots/,
# and draws the icon sizes side by side from the build's icons. Run the
# suite first (bash scripts/test.sh, or the parts whose pictures you need);
# a picture the suite has not taken is named and nothing is copied.
# Usage: scripts/refresh-screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."
docs=docs/screenshots

# The README's name, then where the suite puts the picture.
pictures=(
  "main-window.png                            build/screenshots/main-window.png"
  "main-window-code.png                       build/screenshots/main-window-code.png"
  "instructions-1.png                         build/screenshots/instructions-1.png"
  "instructions-2.png                         build/screenshots/instructions-2.png"
  "instructions-1-dark.png                    build/screenshots/instructions-1-gtk3-adwaita-dark.png"
  "main-window-dark.png                       build/screenshots/main-window-portal-dark.png"
  "instructions-2-high-contrast.png           build/screenshots/instructions-2-adwaita-high-contrast-inverse.png"
  "instructions-2-larger-font.png             build/screenshots-font-sizes/instructions-2-1.5x.png"
  "notice-no-key.png                          build/screenshots/notice-no-key.png"
  "wayland.png                                build/screenshots-wayland/wayland-encoded.png"
  "windows-instructions-2.png                 build-windows/screenshots/instructions-2-wine-fonts.png"
  "windows-instructions-2-high-contrast.png   build-windows/screenshots/instructions-2-wine-fonts-white-on-black.png"
  "windows-144-dpi.png                        build-windows/screenshots/instructions-1-144-dpi.png"
  "web-desktop.png                            build-web/screenshots/web-desktop.png"
  "web-phone.png                              build-web/screenshots/web-phone.png"
)
icon_sizes=(16 32 48 64 128 256)

missing=()
for entry in "${pictures[@]}"; do
  read -r _ from <<<"$entry"
  [[ -f $from ]] || missing+=("$from")
done
for size in "${icon_sizes[@]}"; do
  from=build/packaging/icons/${size}x${size}/vlmax.png
  [[ -f $from ]] || missing+=("$from")
done
if ((${#missing[@]})); then
  printf 'refresh-screenshots.sh: the suite has not taken these yet (run scripts/test.sh):\n' >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi

command -v convert >/dev/null || {
  echo "refresh-screenshots.sh: ImageMagick's convert is missing (scripts/install-deps.sh package)" >&2
  exit 1
}
mkdir -p "$docs"
for entry in "${pictures[@]}"; do
  read -r name from <<<"$entry"
  cp "$from" "$docs/$name"
done
# The icon in its sizes side by side, bottoms aligned, on a light grey.
icons=()
for size in "${icon_sizes[@]}"; do icons+=("build/packaging/icons/${size}x${size}/vlmax.png"); done
convert "${icons[@]}" -background '#E8E8E8' -bordercolor '#E8E8E8' -border 8 -gravity south +append \
  -border 8 +repage "$docs/icons.png"
echo "docs/screenshots/ refreshed from the suite's pictures"
