#!/usr/bin/env bash
# Runs the Explorer extension tests under Wine in a private prefix below the build folder.
#   wine_test.sh setup   STATE              makes the prefix; once per test run
#   wine_test.sh run     STATE EXE [ARGS]   runs a test program in it
#   wine_test.sh cleanup STATE              stops Wine and removes the prefix
# Exit code 77 tells ctest that the test is skipped because Wine is not installed.
set -euo pipefail
action=$1
state=$2
shift 2

find_tool() {
  for candidate in "$@"; do
    if command -v "$candidate" >/dev/null 2>&1; then command -v "$candidate"; return 0; fi
  done
  return 1
}
wine=$(find_tool wine64 /usr/lib/wine/wine64 wine) || { echo "Wine is not installed: skipped"; exit 77; }
wineserver=$(find_tool wineserver /usr/lib/wine/wineserver64 /usr/lib/wine/wineserver) ||
  { echo "wineserver is not installed: skipped"; exit 77; }

# Nothing of the user's: own prefix and home, no display, no desktop menu entries, no
# downloads of Mono or Gecko.
export WINEPREFIX="$state/prefix"
export HOME="$state/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

# One server for the whole run, apart from the test's output so that it does not hold a test
# open. It stays a minute after the last program ends, so Wine's own services start once per
# run rather than once per test, and it goes away by itself after an interrupted run.
start_server() {
  "$wineserver" -p60 </dev/null >/dev/null 2>&1 || true
}

case "$action" in
  setup)
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$state"
    mkdir -p "$HOME"
    "$wine" wineboot --init </dev/null >/dev/null 2>&1
    "$wineserver" -w
    start_server
    "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
    ;;
  run)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "no Wine prefix in $WINEPREFIX: the setup test did not run" >&2
      exit 1
    fi
    start_server
    exec "$wine" "$@"
    ;;
  cleanup)
    "$wineserver" -k >/dev/null 2>&1 || true
    rm -rf "$state"
    ;;
  *)
    echo "usage: wine_test.sh setup|run|cleanup STATE [EXE ARGS...]" >&2
    exit 2
    ;;
esac
