#!/usr/bin/env bash
# Debian's Qtractor plays a session of its own, headless, with the built module on two
# tracks: a kick with Pumo sending on letter A (muted) and a bass with Pumo ducking to A.
#   qtractor-session.sh FORMAT MODULE SEQUENCER_STAND_IN SESSION_AUDIO SESSION_STATE FRAME_COUNT BUS_REMOVE [ORDER]
# With ORDER (kick-first or bass-first: the tracks in that order, which Qtractor plays them
# in) the Duck instance has Lookahead on, and the test checks only that every dip starts
# within 1 ms of its kick once the recording is lined up with the bass, as the host's delay
# compensation would line it up.
# FORMAT is clap (MODULE: Pumo.clap) or lv2 (MODULE: the Pumo.lv2 bundle), the form in which
# the session holds both instances.
# Checks, from Qtractor's recorded master output, that the bass ducks after each kick and
# comes back; that the Duck instance's open editor draws while playing, draws no frame from
# one second after the transport stops, and draws again once it plays; that the saved
# session holds each instance's state text and every parameter (for LV2 in the host's
# snapshot of the ports too), and again once reopened and saved; and that Qtractor quits by
# itself, without a crash, each time. Exits with 77 when Qtractor is not installed.
# Runs in the working folder, where it leaves everything when it fails.
set -euo pipefail
format="$1"
module="$2"
sequencer_stand_in="$3"
session_audio="$4"
session_state="$5"
frame_count="$6"
bus_remove="$7"
order="${8:-}"
here="$(cd "$(dirname "$0")" && pwd)"

if ! command -v qtractor >/dev/null; then
  echo "qtractor-session: Qtractor is not installed (scripts/setup.sh installs it); skipped"
  exit 77
fi

fail() {
  echo "qtractor-session: $*" >&2
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  while [ "$SECONDS" -lt "$deadline" ]; do
    if "$@"; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Gone, or a zombie waiting for this script to collect its status.
exited() {
  local state
  state="$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null || true)"
  [ -z "$state" ] || [ "$state" = Z ]
}

work="$PWD/qtractor-session-$format${order:+-$order}"
rm -rf "$work"
# Names of this build tree alone, so that other trees' runs and a user's own sessions never
# meet it (its two formats play one after the other). They stay the same from run to run: a
# JACK server that was killed leaves its entry in JACK's registry of servers, which has room
# for eight, and only a server of the same name takes a stale entry back.
name="pumo-qtractor-$(printf '%s' "$PWD" | cksum | cut -d' ' -f1)"
export HOME="$work/home"
export XDG_RUNTIME_DIR="$work/runtime"
unset XDG_CONFIG_HOME XDG_DATA_HOME

# How the session names the plug-in, and where Qtractor finds it: an LV2 host looks up the
# plug-in URI among the bundles it scans, here only the built one (a folder of its own, so
# that neither an installed Pumo.lv2 nor the build's other files are scanned).
case "$format" in
clap)
  plugin_type=CLAP
  plugin_name="$module"
  state_form=(clap)
  CLAP_PATH="$(dirname "$module")"
  export CLAP_PATH
  ;;
lv2)
  plugin_type=LV2
  plugin_name=urn:io.qe4:pumo
  state_form=(lv2 "$plugin_name")
  export LV2_PATH="$work/lv2"
  mkdir -p "$LV2_PATH"
  ln -s "$module" "$LV2_PATH/"
  ;;
*)
  fail "no such format: $format"
  ;;
esac
export KIT_BUS="$name"
export JACK_DEFAULT_SERVER="$name"
export JACK_NO_START_SERVER=1
export MESA_SHADER_CACHE_DIR="$work/mesa-shader-cache"
mkdir -p "$HOME/.config/rncbc.org" "$XDG_RUNTIME_DIR" "$work/session"
chmod 700 "$XDG_RUNTIME_DIR"

jackd_pid=""
qtractor_pid=""
recorder_pid=""
main=""   # Qtractor's main window
editor="" # the Duck instance's editor window
cleanup() {
  local status=$? ended=0
  if [ -n "$qtractor_pid" ] && exited "$qtractor_pid"; then
    wait "$qtractor_pid" || ended=$?
    [ "$ended" -le 128 ] || echo "qtractor-session: Qtractor crashed (signal $((ended - 128)))" >&2
  fi
  for pid in $qtractor_pid $recorder_pid; do
    kill -9 "$pid" 2>/dev/null || true
  done
  # The JACK server takes its entry out of the registry only when it quits by itself.
  if [ -n "$jackd_pid" ]; then
    kill -TERM "$jackd_pid" 2>/dev/null || true
    wait_for 10 exited "$jackd_pid" || kill -9 "$jackd_pid" 2>/dev/null || true
  fi
  "$here/../xvfb.sh" stop "$work/xvfb" || true
  "$bus_remove" "$KIT_BUS"
  if [ "$status" -eq 0 ]; then
    rm -rf "$work"
  else
    echo "qtractor-session: Qtractor's output:" >&2
    tail -n 40 "$work/qtractor.log" >&2 || true
    echo "qtractor-session: the session, recording and logs are in $work" >&2
  fi
}
trap cleanup EXIT

# --- The session: two clips, a state text for each instance.
rate=48000
clip_frames="$("$session_audio" clips "$work/session")"
kick_start=$((rate / 2)) # one beat in, so that the bass begins undisturbed
# Every parameter away from its default where its mode leaves it unused; the Duck instance
# ducks at the default depth and release, which the recording is checked against.
cat >"$work/kick.state" <<'EOF'
kit-state 1
mode=1
depth=-20
sensitivity=35
release=400
source=3
send_to=0
mute=1
mix=80
delta=1
lookahead=1
ui.zoom=1
EOF
cat >"$work/bass.state" <<EOF
kit-state 1
mode=0
depth=-12
sensitivity=50
release=150
source=2
send_to=3
mute=0
mix=100
delta=0
lookahead=$([ -n "$order" ] && echo 1 || echo 0)
ui.zoom=1.25
ui.glow=1
ui.trails=0.69999998807907104
EOF

track() { # name clip start state
  cat <<EOF
  <track type="audio" name="$1">
   <properties><input-bus>Master</input-bus><output-bus>Master</output-bus></properties>
   <state><mute>0</mute><solo>0</solo><record>0</record><monitor>0</monitor><gain>1</gain><panning>0</panning></state>
   <clips>
    <clip name="$1">
     <properties><name>$1</name><start>$3</start><offset>0</offset><length>$clip_frames</length><gain>1</gain><panning>0</panning></properties>
     <audio-clip><filename>$2</filename></audio-clip>
    </clip>
   </clips>
   <plugins>
    <plugin type="$plugin_type">
     <filename>$plugin_name</filename>
     <index>0</index>
     <activated>1</activated>
     <configs>$("$session_state" config "${state_form[@]}" <"$4")</configs>
    </plugin>
   </plugins>
  </track>
EOF
}
session="$work/session/pumo.qts"
{
  echo '<!DOCTYPE qtractorSession>'
  echo '<session version="Qtractor 0.9.31" name="pumo">'
  echo " <properties><directory>$work/session</directory><sample-rate>$rate</sample-rate><tempo>120</tempo></properties>"
  echo ' <tracks>'
  if [ "$order" = bass-first ]; then
    track Bass bass.wav 0 "$work/bass.state"
    track Kick kick.wav "$kick_start" "$work/kick.state"
  else
    track Kick kick.wav "$kick_start" "$work/kick.state"
    track Bass bass.wav 0 "$work/bass.state"
  fi
  echo ' </tracks>'
  echo '</session>'
} >"$session"

# Qtractor's messages go to a file, which tells when a session is open or saved.
messages="$work/messages.log"
touch "$messages"
cat >"$HOME/.config/rncbc.org/Qtractor.conf" <<EOF
[AutoSave]
Enabled=false

[Options]
Display\\StdoutCapture=false
Logging\\MessagesLog=true
Logging\\MessagesLogPath=$messages
EOF

# --- The display and the audio server, in real-time mode where the system allows it.
"$here/../xvfb.sh" start "$work/xvfb" >/dev/null
DISPLAY="$(sed -n 's/^DISPLAY=//p' "$work/xvfb")"
export DISPLAY
jackd -n "$name" -d dummy -r "$rate" -p 512 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait -w -t 10 >/dev/null 2>&1 || fail "the JACK server did not start"

transport() {
  printf '%s\n' "$@" quit | jack_transport >/dev/null 2>&1
}

count_lines() { # pattern file
  grep -c "$1" "$2" || true
}

more_messages() { # pattern count
  [ "$(count_lines "$1" "$messages")" -gt "$2" ]
}

frames() { # seconds
  "$frame_count" "$editor" "$1"
}

# The editor's first frames keep Qtractor's main thread busy for a while; the transport is
# started once it draws no more.
editor_idle() {
  [ "$(frames 0.5)" -eq 0 ]
}

find_window() { # variable title-pattern
  local id
  id="$(xdotool search --name "$2" 2>/dev/null | head -n 1)"
  [ -n "$id" ] && printf -v "$1" '%s' "$id"
}

# Fails with how Qtractor ended: it must exit by itself with status 0, never by a signal.
check_exit_status() {
  local status=0
  wait "$qtractor_pid" || status=$?
  qtractor_pid=""
  if [ "$status" -gt 128 ]; then
    fail "Qtractor crashed (signal $((status - 128)))"
  fi
  [ "$status" -eq 0 ] || fail "Qtractor exited with status $status"
}

# The command after it, while Qtractor runs; a Qtractor that is gone fails the test at once.
while_running() {
  if exited "$qtractor_pid"; then
    check_exit_status
    fail "Qtractor quit by itself"
  fi
  "$@"
}

# Starts Qtractor on the session and waits until it is open.
open_session() {
  local opened
  opened="$(count_lines 'Open session:' "$messages")"
  LD_PRELOAD="$sequencer_stand_in" qtractor "$session" >>"$work/qtractor.log" 2>&1 &
  qtractor_pid=$!
  wait_for 30 while_running more_messages 'Open session:' "$opened" || fail "Qtractor did not open the session"
}

# Saves through Qtractor's save signal, then quits through its terminate signal; a session
# that is saved quits without asking.
save_and_quit() {
  local saved
  saved="$(count_lines 'Save session:' "$messages")"
  while_running kill -USR1 "$qtractor_pid"
  wait_for 20 while_running more_messages 'Save session:' "$saved" || fail "Qtractor did not save the session"
  kill -TERM "$qtractor_pid"
  wait_for 30 exited "$qtractor_pid" || fail "Qtractor did not quit"
  check_exit_status
}

# Plays the session from the start while recording the master output, with the editor's
# frames counted along; sets playing_frames, stopped_frames and replaying_frames. (Started
# by another client while it is busy, Qtractor may play a moment and then start over from
# the start: session-audio looks past that.)
play_and_record() {
  transport "locate 0"
  jack_rec -f "$recording" -d 6 Qtractor:Master/out_1 Qtractor:Master/out_2 >"$work/jack_rec.log" 2>&1 &
  recorder_pid=$!
  sleep 0.5
  transport play
  sleep 1
  playing_frames="$(frames 1)"
  sleep 1.2
  transport stop
  sleep 1
  stopped_frames="$(frames 3)"
  wait "$recorder_pid" || fail "jack_rec failed"
  recorder_pid=""
  transport "locate 0"
  sleep 0.2
  transport play
  replaying_frames="$(frames 1)"
  transport stop
}

# Plays the session from the start while recording the master output.
play_and_record_alone() {
  transport "locate 0"
  jack_rec -f "$recording" -d 5 Qtractor:Master/out_1 Qtractor:Master/out_2 >"$work/jack_rec.log" 2>&1 &
  recorder_pid=$!
  sleep 0.5
  transport play
  wait "$recorder_pid" || fail "jack_rec failed"
  recorder_pid=""
  transport stop
}

if [ -n "$order" ]; then
  case "$order" in kick-first | bass-first) ;; *) fail "no such order: $order" ;; esac
  open_session
  recording="$work/master.wav"
  for take in 1 2 3; do
    xruns="$(count_lines XRun "$work/jackd.log")"
    while_running play_and_record_alone
    [ "$(count_lines XRun "$work/jackd.log")" -eq "$xruns" ] && break
    echo "qtractor-session: take $take had xruns"
    [ "$take" -lt 3 ] || fail "every take had xruns: the machine is too busy"
  done
  save_and_quit
  "$session_audio" onsets "$work/session/bass.wav" "$work/session/kick.wav" "$kick_start" "$recording" 1.0 ||
    fail "a dip does not start within 1 ms of its kick ($order, Lookahead on)"
  exit 0
fi

# --- First run: play and record with the editor open, save, quit.
open_session
wait_for 15 while_running find_window main 'pumo\.qts' || fail "Qtractor's main window did not appear"
# The Duck instance's entry in the bass track's plug-in list (second track row of the
# track list, under the bus name): a double click opens its editor.
xdotool mousemove --window "$main" 175 276 click --repeat 2 --delay 100 1
wait_for 15 while_running find_window editor '^Pumo$' || fail "the Duck instance's editor did not open"
wait_for 15 while_running editor_idle || fail "the editor, opened with the transport stopped, kept drawing"

# A busy machine may make the audio server miss a cycle, which leaves a gap in the
# recording: such a take is played again.
recording="$work/master.wav"
for take in 1 2 3; do
  xruns="$(count_lines XRun "$work/jackd.log")"
  while_running play_and_record
  [ "$(count_lines XRun "$work/jackd.log")" -eq "$xruns" ] && break
  echo "qtractor-session: take $take had xruns"
  [ "$take" -lt 3 ] || fail "every take had xruns: the machine is too busy"
done
echo "editor frames: $playing_frames in 1 s playing; $stopped_frames in 3 s from 1 s after the stop;" \
  "$replaying_frames in 1 s once playing again"
save_and_quit

"$session_audio" ducking "$work/session/bass.wav" "$recording" || fail "the bass is not ducked as it should be"
[ "$playing_frames" -gt 0 ] || fail "the editor drew nothing while playing"
[ "$stopped_frames" -eq 0 ] || fail "the editor kept drawing after the transport stopped"
[ "$replaying_frames" -gt 0 ] || fail "the editor did not draw again once playing"
"$session_state" check "$format" "$session" "$work/kick.state" "$work/bass.state" ||
  fail "the saved session does not hold every parameter"

# --- Second run: the saved session, reopened, saves the same parameters again.
open_session
save_and_quit
"$session_state" check "$format" "$session" "$work/kick.state" "$work/bass.state" ||
  fail "the reopened session does not hold every parameter"
echo "qtractor-session: passed"
