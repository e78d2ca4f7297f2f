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
  exec 9>"$WINEPREFIX/.pumo-boot.lock"
  flock 9
  if [ ! -f "$ready" ]; then
    wineboot --init >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    # Windows of their own, not the window manager's: with none on a virtual
    # display, Wine would wait two seconds for it each time a window hides.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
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

# Wine's background programs (services, devices, the desktop) start with the
# program that first needs them and keep its output open: CTest would wait for
# them long after the program ended. So the program writes into files, shown
# once it is done, with the CRLF of Windows consoles made LF.
output="$(mktemp)"
errors="$(mktemp)"
trap 'rm -f "$output" "$errors"' EXIT
# Under load Wine now and then ends a program with status 1 before it runs
# (within 10 ms, not a line printed), where every test program prints. Only
# such a start is tried again, and said so; any run that printed stands.
starts=3
for start in $(seq "$starts"); do
  status=0
  wine "$@" >"$output" 2>"$errors" </dev/null || status=$?
  if [ "$status" -ne 1 ] || [ -s "$output" ] || [ -s "$errors" ] || [ "$start" -eq "$starts" ]; then
    break
  fi
  echo "wine-run: $1 ended with status $status before printing anything; starting it again" >&2
done
tr -d '\r' <"$output"
tr -d '\r' <"$errors" >&2
exit "$status"
