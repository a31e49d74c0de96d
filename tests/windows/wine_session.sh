# What the scripts that run the Windows programs under Wine share
# (scripts/test-windows.sh, scripts/bench-windows.sh): a fresh Wine prefix of
# their own, an X server of their own and one Wine session on it. Sourced;
# expects log and fail from the script.
#
#   make_wine_prefix PREFIX               a fresh prefix; exports WINEPREFIX
#                                         and the rest
#   start_wine_session WIDTHxHEIGHT LOGS  an X server of that size on a
#                                         display of its own, and a Wine
#                                         session on it; exports DISPLAY. The
#                                         ones started before end first.
#   stop_wine_session                     ends the session and the X server

wine_xvfb_pid=

make_wine_prefix() { # prefix
  export WINEPREFIX=$1
  export WINEARCH=win64
  export WINEDEBUG=-all
  # No Mono or Gecko installer; no menu entries in the home folder.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

  log "making a fresh Wine prefix in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  env -u DISPLAY wineboot -i >/dev/null 2>&1
  # Windows not handed to a window manager: without this each closing window
  # costs two seconds under Xvfb. Wine draws the frames itself.
  env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  timeout 60 wineserver -w || fail "the Wine prefix did not settle"
}

start_wine_session() { # WIDTHxHEIGHT logs
  if [[ -n $wine_xvfb_pid ]]; then
    timeout 30 wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
    kill "$wine_xvfb_pid" 2>/dev/null || true
    wait "$wine_xvfb_pid" 2>/dev/null || true
    wine_xvfb_pid=
  fi
  local display_file=$2/xvfb.display
  rm -f "$display_file"
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$display_file" 2>"$2/xvfb.log" &
  wine_xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $display_file ]] && break
    kill -0 "$wine_xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$2/xvfb.log")"
    sleep 0.1
  done
  [[ -s $display_file ]] || fail "Xvfb did not report its display"
  export DISPLAY=":$(cat "$display_file")"
  log "X server of $1 on $DISPLAY"

  # One Wine session for everything that follows.
  wineserver -p
}

stop_wine_session() {
  [[ -n ${WINEPREFIX:-} && -d $WINEPREFIX ]] && wineserver -k 2>/dev/null
  [[ -n $wine_xvfb_pid ]] && kill "$wine_xvfb_pid" 2>/dev/null
  wine_xvfb_pid=
  return 0
}
