# What the scripts that run the Windows programs under Wine share
# (scripts/test-windows.sh, scripts/bench-windows.sh), on the shared harness
# (tests/x11/lib.sh, sourced and initialised before this file):
#
#   make_wine_prefix PREFIX        a fresh prefix of the script's own; exports
#                                  WINEPREFIX and the rest
#   start_wine_session WIDTHxHEIGHT
#                                  an X server of that size on a display of
#                                  its own and one Wine session on it for what
#                                  follows; the server and the session started
#                                  before end first
#
# Every Windows program of the prefix ends when the script does, while its X
# server still runs.

make_wine_prefix() { # prefix
  export WINEPREFIX=$1
  # shellcheck source=cmake/wine-settings.sh
  source "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine-settings.sh"
  at_exit 'timeout 30 wineserver -k 2>/dev/null'

  log "making a fresh Wine prefix in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  # Made without a display, so that it opens no windows.
  timeout 180 env -u DISPLAY wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the Wine prefix"
  # Windows not handed to a window manager: without this each closing window
  # costs two seconds under Xvfb. Wine draws the frames itself.
  timeout 60 env -u DISPLAY wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    fail "cannot tell Wine to draw its windows' frames itself"
  timeout 60 wineserver -w || fail "the Wine prefix did not settle"
}

start_wine_session() { # WIDTHxHEIGHT
  if [[ -n ${xvfb_pid:-} ]]; then
    timeout 30 wineserver -k 2>/dev/null || true
    timeout 30 wineserver -w 2>/dev/null || true
    stop_process "$xvfb_pid"
  fi
  start_xvfb "$1"
  log "X server of $1 on $DISPLAY"
  # The session's programs end while the X server still runs.
  at_exit 'timeout 30 wineserver -k 2>/dev/null'
  wineserver -p
  bounded 30 wine cmd /c exit >/dev/null 2>&1 || fail "Wine does not run programs"
  # The session's desktop (explorer.exe /desktop, which also carries the
  # clipboard between Wine and X) is started by the first program that
  # needs it, and keeps that program's standard output and error. Started
  # here by a program of no output, so that it cannot hold a test's pipes
  # open: CTest would wait for them until its time limit, long after the
  # test has ended.
  bounded 30 wine rundll32.exe user32.dll,GetDesktopWindow >/dev/null 2>&1 ||
    fail "Wine did not start the session's desktop"
}
