#!/usr/bin/env bash
# A virtual X display for the editor tests, as a CTest fixture:
#   xvfb.sh start STATE   starts Xvfb on a free display and writes "DISPLAY=:N" and "PID=..." to STATE
#   xvfb.sh stop STATE    stops it and removes STATE
# Xvfb picks the display itself (-displayfd), so concurrent builds never share one.
set -euo pipefail
action="$1"
state="$2"

# Running, and not a zombie waiting for its new parent to reap it.
running() {
  local state
  state="$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null || true)"
  [ -n "$state" ] && [ "$state" != Z ]
}

case "$action" in
start)
  if [ -f "$state" ]; then
    "$0" stop "$state"
  fi
  mkdir -p "$(dirname "$state")"
  number_file="$(mktemp)"
  log="${state}.log"
  # -noreset: without it the server resets whenever its last client leaves,
  # and a test connecting meanwhile is refused.
  Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>"$number_file" </dev/null >"$log" 2>&1 &
  pid=$!
  for _ in $(seq 200); do
    number="$(tr -dc '0-9' <"$number_file")"
    if [ -n "$number" ]; then
      break
    fi
    if ! running "$pid"; then
      break
    fi
    sleep 0.05
  done
  rm -f "$number_file"
  if [ -z "${number:-}" ]; then
    echo "xvfb: Xvfb did not start; its log:" >&2
    cat "$log" >&2 || true
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  printf 'DISPLAY=:%s\nPID=%s\n' "$number" "$pid" >"$state.tmp"
  mv "$state.tmp" "$state"
  echo "xvfb: display :$number (pid $pid)"
  ;;
stop)
  if [ -f "$state" ]; then
    pid="$(sed -n 's/^PID=//p' "$state")"
    if [ -n "$pid" ] && running "$pid"; then
      kill "$pid"
      for _ in $(seq 100); do
        running "$pid" || break
        sleep 0.05
      done
    fi
    rm -f "$state"
  fi
  ;;
*)
  echo "usage: $0 start|stop STATE" >&2
  exit 2
  ;;
esac
