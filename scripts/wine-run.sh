#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, as CTest and test
# discovery do (the toolchain's CMAKE_CROSSCOMPILING_EMULATOR):
#   wine-run.sh PROGRAM [ARGS...]   runs it; its exit code comes back, its output with Unix line ends
#   wine-run.sh --boot              makes the prefix ready and returns
# The prefix is $WINEPREFIX, else one kept in the user's cache. It is booted
# on first use with the crash dialog off: a crash then ends the program with
# an exit code instead of waiting for a click that never comes.
set -euo pipefail

export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/pumo-wine}"
export WINEDEBUG=-all
# No .NET or HTML engine: their installers would ask for downloads.
export WINEDLLOVERRIDES="mscoree=;mshtml="

boot() {
  local ready="$WINEPREFIX/.pumo-ready"
  [ -f "$ready" ] && return 0
  mkdir -p "$WINEPREFIX"
  # Test discovery starts many programs at once; one of them boots.
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$ready" ]; then
    wineboot --init >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # The registry reaches the disk when the server ends.
    wineserver -w
    touch "$ready"
  fi
  flock -u 9
  exec 9>&-
}

boot
if [ "${1:-}" = --boot ]; then
  exit 0
fi

# Editor tests: Wine draws on the display of the Xvfb fixture (tests/xvfb.sh).
if [ -n "${KIT_TEST_XVFB:-}" ] && [ -f "$KIT_TEST_XVFB" ]; then
  DISPLAY="$(sed -n 's/^DISPLAY=//p' "$KIT_TEST_XVFB")"
  export DISPLAY
fi

# Console output of Windows programs ends lines in CRLF.
status=0
wine "$@" 2> >(tr -d '\r' >&2) | tr -d '\r' || status=$?
wait # for the filter of the error output
exit "$status"
