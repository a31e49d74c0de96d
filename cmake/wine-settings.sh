# shellcheck shell=sh
# The settings of every Windows program this project runs under Wine: a
# 64-bit prefix, no debug output, no Mono or Gecko installer and no menu
# entries in the home folder. Sourced by cmake/wine-run.sh (which CTest runs
# the Windows tests through) and tests/windows/wine_session.sh; what the
# caller has set already stays.
export WINEARCH="${WINEARCH:-win64}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
