# shellcheck shell=bash
# Helpers for driving Velmira Max in a private headless Wayland compositor
# (sway). Sourced by run.sh, after the harness that every display's tests
# share.
#
# The compositor gets a keyboard and a mouse from wayland_input_devices; the
# test moves and clicks the compositor's cursor with sway's own seat
# commands, types with wtype, reads the windows' places from sway's tree,
# uses the clipboard through wl-copy and wl-paste and takes screenshots with
# grim: all from outside the program, as another program on the desktop
# would.
# shellcheck source=tests/lib/harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/harness.sh"

failure_screenshot() { [[ -n "${WAYLAND_DISPLAY:-}" ]] && timeout 10 grim "$1"; }

# grim_settled PICTURE [GRIM-OPTION...]: the output (or the part that the
# options name) once the program has finished drawing: two takes in a row
# alike.
grim_settled() {
  local picture=$1 deadline
  shift
  deadline=$(deadline_in 10)
  bounded 10 grim "$@" "$picture" || return 1
  while :; do
    bounded 10 grim "$@" "$work/settled.png" || return 1
    cmp -s "$picture" "$work/settled.png" && return 0
    mv "$work/settled.png" "$picture"
    ((SECONDS < deadline)) || return 0
  done
}

# --- Compositor ---------------------------------------------------------------

# swaymsg with a bound on its wait.
sway_msg() { bounded 10 swaymsg "$@"; }

compositor_up() {
  local socket
  socket=$(compgen -G "$sway_runtime/wayland-[0-9]*" | grep -v '\.lock$' | head -n 1) || return 1
  SWAYSOCK=$(compgen -G "$sway_runtime/sway-ipc.*.sock" | head -n 1) || return 1
  export SWAYSOCK WAYLAND_DISPLAY=$socket
  sway_msg -t get_version >/dev/null
}

seat_has_devices() {
  # 3: a pointer (1) and a keyboard (2)
  [[ "$(sway_msg -t get_seats | jq '[.[].capabilities] | max')" == 3 ]]
}

# Starts sway with its headless backend and one 1280 x 1024 output, then
# gives it a keyboard and a mouse. Sway refuses to run as root; under root it
# runs as the user nobody, in a runtime folder of its own, and the clients
# (root may open any socket) keep one of theirs.
start_compositor() {
  local config=$work/sway.config
  sway_runtime=$work/sway-runtime
  mkdir -m 700 "$sway_runtime" "$work/runtime"
  # Windows float as on GNOME or KDE; sway would tile them otherwise.
  cat >"$config" <<'CONFIG'
output HEADLESS-1 resolution 1280x1024 position 0,0
xwayland disable
default_border normal
default_floating_border normal
for_window [app_id="vlmax"] floating enable
CONFIG
  local as_user=()
  if [[ $(id -u) -eq 0 ]]; then
    id nobody >/dev/null 2>&1 || fail "sway does not run as root, and there is no user nobody to run it as"
    chown nobody "$sway_runtime"
    chmod 644 "$config"
    chmod 711 "$work"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
  fi
  env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK \
    HOME="$sway_runtime" XDG_RUNTIME_DIR="$sway_runtime" XDG_CONFIG_HOME="$sway_runtime" \
    WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=1 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_user[@]}" sway --config "$config" >"$work/sway.log" 2>&1 &
  track $!
  wait_until 20 compositor_up || fail "sway did not start within $(limit 20) s; it wrote: $(tail -n 5 "$work/sway.log")"

  # The clients' own runtime folder; the compositor's socket is named in full.
  export XDG_RUNTIME_DIR=$work/runtime
  unset DISPLAY

  "$input_devices" >"$work/input-devices.log" 2>&1 &
  track $!
  wait_until 10 seat_has_devices ||
    fail "the compositor got no keyboard and mouse; wayland_input_devices wrote: $(cat "$work/input-devices.log")"
}

# --- The program --------------------------------------------------------------

# Starts the program in the working folder, where the key files are, as a
# Wayland desktop such as GNOME starts it: no X display, the session type
# named, no platform forced on Qt; or with what env is given instead of the
# session type. Waits for its main window.
start_vlmax() {
  start_program "$work/keys" env -u QT_QPA_PLATFORM -u DISPLAY "${@:-XDG_SESSION_TYPE=wayland}" "$vlmax"
  main=$(wait_window Form1) || fail "the main window did not appear"
}

# The program's windows as sway has them: one line per window,
# "id shell title x y width height" for its content, then
# "frame-x frame-y frame-width frame-height" with the title bar and border.
windows() {
  sway_msg -t get_tree | jq -r --argjson pid "$program_pid" '
    .. | objects | select(.pid? == $pid and .visible == true)
    | [.id, .shell, .name, (.rect.x + .window_rect.x), (.rect.y + .window_rect.y),
       .window_rect.width, .window_rect.height,
       .rect.x, (.rect.y - .deco_rect.height), .rect.width, (.rect.height + .deco_rect.height)]
    | map(tostring) | join("\t")'
}

# The window of a form (Form1, Form2, Form3: the pages share a title but not
# their width) or of a message box ("message", titled "VelmiraMax"). Prints
# its id.
find_window() {
  local title='Velmira Max' width='' id name w
  if [[ $1 == message ]]; then
    title=VelmiraMax
  else
    read -r _ _ width _ < <(layout_of "$1")
  fi
  while IFS=$'\t' read -r id _ name _ _ w _; do
    if [[ $name == "$title" && ( -z $width || $w == "$width" ) ]]; then
      printf '%s\n' "$id"
      return 0
    fi
  done < <(windows)
  return 1
}

# "x y width height" of a window's content, in the compositor's layout.
geometry() { windows | awk -F '\t' -v id="$1" '$1 == id {print $4, $5, $6, $7}'; }

has_focus() { [[ "$(sway_msg -t get_tree | jq --argjson id "$1" '.. | objects | select(.id? == $id) | .focused')" == true ]]; }

# click_control FORM CONTROL WINDOW: moves the compositor's cursor to the
# middle of a control, from the window's content, and clicks.
click_control() {
  local place x y cx cy
  place=$(geometry "$3")
  [[ -n $place ]] || fail "window $3 is gone"
  read -r x y _ <<<"$place"
  place=$(control_center "$1" "$2") || exit 1
  read -r cx cy <<<"$place"
  sway_msg -q "seat - cursor set $((x + cx)) $((y + cy))"
  sway_msg -q "seat - cursor press button1"
  sway_msg -q "seat - cursor release button1"
}

type_text() { bounded 60 wtype -d 10 -- "$1" || fail "wtype could not type '$1'"; }
key() {
  local k
  for k in "$@"; do
    case $k in
      ctrl+*) bounded 10 wtype -M ctrl -k "${k#ctrl+}" -m ctrl ;;
      *) bounded 10 wtype -k "$k" ;;
    esac || fail "wtype could not press $k"
  done
}

# --- Clipboard ------------------------------------------------------------------

# Another program (wl-copy, in the foreground so that it can be ended) owns
# the clipboard with the content of a file.
clipboard_from_file() {
  wl-copy --foreground <"$1" >/dev/null 2>&1 &
  track $!
  wait_until 10 clipboard_is_file "$1" || fail "wl-copy did not take the clipboard"
}

# wl-paste fails with status 1 when nothing of the type is on the
# clipboard.
wayland_paste() {
  local status=0
  bounded 5 wl-paste "$@" 2>/dev/null || status=$?
  ((status == 124)) && return 2
  return "$status"
}
clipboard_text_once() { wayland_paste --no-newline; }
clipboard_types_once() { wayland_paste --list-types; }
clipboard_of_type_once() { wayland_paste --no-newline --type "$1"; }

# --- Screenshots ---------------------------------------------------------------

# screenshot NAME [WINDOW...]: saves the given windows (all the program's
# windows when none is given), with their title bars, as $shots/NAME.png:
# the smallest part of the output that holds them.
screenshot() {
  local name=$1 id fx fy fw fh
  local x0=100000 y0=100000 x1=0 y1=0
  shift
  local wanted=" $* "
  while IFS=$'\t' read -r id _ _ _ _ _ _ fx fy fw fh; do
    [[ $# -eq 0 || $wanted == *" $id "* ]] || continue
    ((fx < x0)) && x0=$fx
    ((fy < y0)) && y0=$fy
    ((fx + fw > x1)) && x1=$((fx + fw))
    ((fy + fh > y1)) && y1=$((fy + fh))
  done < <(windows)
  if ((x1 > x0)); then
    grim_settled "$shots/$name.png" -g "$x0,$y0 $((x1 - x0))x$((y1 - y0))"
  else
    grim_settled "$shots/$name.png"
  fi
}
