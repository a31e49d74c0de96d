# Helpers for driving Velmira Max in a private X server. Sourced by run.sh,
# after the harness that every display's tests share.
# shellcheck source=tests/lib/harness.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/harness.sh"

# The whole screen, when a check fails.
failure_screenshot() { [[ -n "${DISPLAY:-}" ]] && import -window root "$1"; }

# --- X server and window manager ------------------------------------------

# Starts Xvfb on a free display with its own authority file, then xfwm4.
start_x() {
  export XAUTHORITY="$work/Xauthority"
  : >"$XAUTHORITY"
  local attempt n cookie
  for attempt in $(seq 1 20); do
    n=$((100 + RANDOM % 800))
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    xauth -q -f "$XAUTHORITY" add ":$n" . "$cookie"
    Xvfb ":$n" -screen 0 1280x1024x24 -auth "$XAUTHORITY" -nolisten tcp -noreset \
      >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    if wait_until 15 xdpyinfo && kill -0 "$xvfb_pid" 2>/dev/null; then
      track "$xvfb_pid"
      break
    fi
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    unset DISPLAY
  done
  [[ -n "${DISPLAY:-}" ]] || fail "could not start Xvfb (see $work/xvfb.log)"

  # One session bus for the run's desktop programs (the window manager, the
  # clipboard manager), ended with them: the services it starts (xfconfd)
  # leave with it. No accessibility bus.
  export NO_AT_BRIDGE=1
  dbus-daemon --session --nofork --print-address=1 >"$work/bus-address" 2>"$work/bus.log" &
  track $!
  wait_until 10 test -s "$work/bus-address" || fail "dbus-daemon did not start (see $work/bus.log)"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus-address")
  export DBUS_SESSION_BUS_ADDRESS

  # A window manager gives the windows their frames and honours the hints
  # (no maximize button, no buttons on the pages).
  xfwm4 --compositor=off --sm-client-disable >"$work/xfwm4.log" 2>&1 &
  track $!
  wait_until 20 wm_running || fail "xfwm4 did not start (see $work/xfwm4.log)"
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }

# --- The program --------------------------------------------------------------

# Starts the program in the working folder, where the key files are, and
# waits for its main window.
start_vlmax() {
  : >"$work/vlmax.log"
  (cd "$work/keys" && exec "$vlmax" >>"$work/vlmax.log" 2>&1) &
  vlmax_pid=$!
  track "$vlmax_pid"
  main=$(wait_window main) || fail "the main window did not appear"
}

# The program's visible windows with the given title (a regular expression).
windows_titled() {
  xdotool search --all --onlyvisible --pid "$vlmax_pid" --name "$1" 2>/dev/null || true
}

# "left top width height" of a window's client area on the screen.
geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
    /^ *Width:/ {w = $NF} /^ *Height:/ {h = $NF}
    END {if (w) print x, y, w, h}'
}

# The window of a kind: main (553 wide), page1 (477), page2 (478), or
# message (a message box, titled "VelmiraMax"). Prints its id.
find_window() {
  local kind=$1 title='^Velmira Max$' width w
  case $kind in
    main) width=553 ;;
    page1) width=477 ;;
    page2) width=478 ;;
    message) title='^VelmiraMax$' width= ;;
  esac
  for w in $(windows_titled "$title"); do
    if [[ -z "$width" ]] || [[ "$(geometry "$w" | cut -d' ' -f3)" == "$width" ]]; then
      printf '%s\n' "$w"
      return 0
    fi
  done
  return 1
}

wait_window() {
  local limit=${2:-20}
  wait_until "$limit" find_window "$1" || return 1
  find_window "$1"
}

absent() { ! find_window "$1"; }
wait_gone() { wait_until "${2:-15}" absent "$1"; }

# Moves the pointer to the middle of a control given in twips from the
# window's client area (the program's own unit: 15 twips to a pixel) and
# clicks.
click_control() {
  local window=$1 left=$2 top=$3 width=$4 height=$5
  xdotool mousemove --window "$window" $(((left + width / 2) / 15)) $(((top + height / 2) / 15)) \
    click 1
}

# Brings a window to the front with the keyboard focus (xdotool waits for
# that without a limit of its own).
activate() {
  timeout 10 xdotool windowactivate --sync "$1" >/dev/null 2>&1 ||
    timeout 10 xdotool windowfocus --sync "$1" >/dev/null 2>&1 ||
    fail "window $1 could not be activated"
}

# Types a text. A letter that the keymap lacks is first bound to a free
# keycode for the rest of the run: xdotool would otherwise bind it for a
# moment and undo that after the key press, and a program under load that
# reads the press after the undo loses the letter.
declare -A typed_letters=()
type_text() {
  local text=$1 i letter code
  local LC_ALL=C.UTF-8
  for ((i = 0; i < ${#text}; i++)); do
    letter=${text:i:1}
    printf -v code '%d' "'$letter"
    ((code > 127)) && [[ -z ${typed_letters[$code]:-} ]] && bind_letter "$code"
  done
  xdotool type --delay 25 -- "$text"
}
bind_letter() {
  local keysym free
  printf -v keysym 'U%04X' "$1"
  free=$(xmodmap -pke | awk '$1 == "keycode" && NF == 3 && !found { found = $2 } END { print found }')
  [[ -n $free ]] || fail "no free keycode for the letter $keysym"
  xmodmap -e "keycode $free = $keysym $keysym" || fail "xmodmap could not bind $keysym"
  typed_letters[$1]=$free
}
key() { xdotool key --delay 40 "$@"; }

# --- Clipboard ------------------------------------------------------------------

# Another program (xclip, in the foreground so that it can be ended) owns the
# clipboard with the content of a file.
clipboard_from_file() {
  xclip -quiet -selection clipboard -i "$1" >/dev/null 2>&1 &
  track $!
  wait_until 10 clipboard_is_file "$1" || fail "xclip did not take the clipboard"
}

clipboard_text() { timeout 10 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null; }
clipboard_to() { clipboard_text >"$1"; }
clipboard_is_file() { cmp -s <(clipboard_text) "$1"; }
clipboard_empty() { ! clipboard_text >/dev/null 2>&1 || [[ -z "$(clipboard_text)" ]]; }
clipboard_targets() { timeout 10 xclip -o -selection clipboard -t TARGETS 2>/dev/null; }

# --- Screenshots ---------------------------------------------------------------

# screenshot NAME [WINDOW...]: saves the given windows (all the program's
# windows when none is given), with their frames, as $shots/NAME.png: the
# smallest part of the screen that holds them.
screenshot() {
  local name=$1 w extents l r t b x y cw ch
  local x0=100000 y0=100000 x1=0 y1=0
  shift
  local windows=("$@")
  if ((${#windows[@]} == 0)); then
    mapfile -t windows < <(xdotool search --all --onlyvisible --pid "$vlmax_pid" --name 'Velmira' 2>/dev/null)
  fi
  for w in "${windows[@]}"; do
    read -r x y cw ch < <(geometry "$w") || continue
    extents=$(xprop -id "$w" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
    IFS=, read -r l r t b <<<"${extents:-0,0,0,0}"
    ((x - l < x0)) && x0=$((x - l))
    ((y - t < y0)) && y0=$((y - t))
    ((x + cw + r > x1)) && x1=$((x + cw + r))
    ((y + ch + b > y1)) && y1=$((y + ch + b))
  done
  # Let the last paint reach the screen.
  sleep 0.3
  if ((x1 > x0)); then
    import -window root -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage "$shots/$name.png"
  else
    import -window root "$shots/$name.png"
  fi
}

# --- What a person sees ------------------------------------------------------------

# seen_colours WINDOW LEFT TOP WIDTH HEIGHT: the colours of a control given in
# twips from the window's client area, as "TEXT BACKGROUND RATIO": the
# background at the control's top-left corner, the text where it contrasts
# most with that (the middle of a stroke, not its smoothed edge), and their
# contrast ratio as the Web Content Accessibility Guidelines 2 define it.
seen_colours() {
  local x y w h
  read -r x y w h < <(geometry "$1") || return 1
  import -window root -crop "$(($4 / 15))x$(($5 / 15))+$((x + $2 / 15))+$((y + $3 / 15))" +repage \
    -depth 8 txt:- | awk '
    function linear(c) { c /= 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ^ 2.4 }
    function luminance(rgb,   c) {
      split(rgb, c, ",")
      return 0.2126 * linear(c[1]) + 0.7152 * linear(c[2]) + 0.0722 * linear(c[3])
    }
    function contrast(a, b) { return a > b ? (a + 0.05) / (b + 0.05) : (b + 0.05) / (a + 0.05) }
    /^#/ { next }
    {
      rgb = $2
      gsub(/[()]/, "", rgb)
      l = luminance(rgb)
      if (background == "") { background = rgb; lb = l; text = rgb; best = 1 }
      else if (contrast(l, lb) > best) { best = contrast(l, lb); text = rgb }
    }
    END { if (background != "") printf "%s %s %.2f\n", text, background, best }'
}

# expect_readable WINDOW WHAT LEFT TOP WIDTH HEIGHT: the control's text
# contrasts at least 4.5:1 with its background (level AA); prints both.
# Sets seen_background.
expect_readable() {
  local window=$1 what=$2 text ratio
  shift 2
  read -r text seen_background ratio < <(seen_colours "$window" "$@") ||
    fail "$what: its colours could not be read from the screen"
  printf '     %s: text %s on %s, contrast %s:1\n' "$what" "$text" "$seen_background" "$ratio"
  awk -v r="$ratio" 'BEGIN { exit !(r >= 4.5) }' ||
    fail "$what: text $text on $seen_background contrasts $ratio:1, less than 4.5:1"
}

# The window's _NET_WM_STATE has no full-screen state.
not_full_screen() { [[ "$(xprop -id "$1" _NET_WM_STATE 2>/dev/null)" != *FULLSCREEN* ]]; }
at_place() { [[ "$(geometry "$1")" == "$2" ]]; }
