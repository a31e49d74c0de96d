# What the scripts that run the Windows programs under Wine share
# (scripts/test-windows.sh, scripts/bench-windows.sh): a fresh Wine prefix of
# their own, an X server of their own and one Wine session on it. Sourced;
# expects log and fail from the script.
#
#   start_wine_session PREFIX LOGDIR   exports WINEPREFIX, DISPLAY and the rest
#   stop_wine_session                  ends the session and the X server

wine_xvfb_pid=

start_wine_session() { # prefix logdir
  export WINEPREFIX=$1
  export WINEARCH=win64
  export WINEDEBUG=-all
  # No Mono or Gecko installer; no menu entries in the home folder.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  local logs=$2

  log "making a fresh Wine prefix in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  env -u DISPLAY wineboot -i >/dev/null 2>&1
  # Windows not handed to a window manager: without this each closing window
  # costs two seconds under Xvfb. Wine draws the frames itself.
  env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  timeout 60 wineserver -w || fail "the Wine prefix did not settle"

  local display_file=$logs/xvfb.display
  rm -f "$display_file"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>"$logs/xvfb.log" &
  wine_xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $display_file ]] && break
    kill -0 "$wine_xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$logs/xvfb.log")"
    sleep 0.1
  done
  [[ -s $display_file ]] || fail "Xvfb did not report its display"
  export DISPLAY=":$(cat "$display_file")"
  log "X server on $DISPLAY"

  # One Wine session for everything that follows.
  wineserver -p
}

stop_wine_session() {
  [[ -n ${WINEPREFIX:-} && -d $WINEPREFIX ]] && wineserver -k 2>/dev/null
  [[ -n $wine_xvfb_pid ]] && kill "$wine_xvfb_pid" 2>/dev/null
  wine_xvfb_pid=
  return 0
}
