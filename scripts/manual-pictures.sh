#!/usr/bin/env bash
# Makes the manual's pictures with the editor's own capture mode: pumo-render
# plays the demo with the editor open while KIT_SHOT_FRAMES has it write every
# frame, and one numbered frame of each run is kept. Audio follows the frames
# (1/60 s each), so a frame's number fixes what it shows.
#   scripts/manual-pictures.sh [OUT_DIR]   default: docs/pictures
# Runs on a display of its own (Xvfb, Mesa's llvmpipe); pumo-render is the one
# of build/ (or $BUILD_DIR). With optipng installed the PNGs are optimised.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${1:-$root/docs/pictures}"
render="$build/tools/render/pumo-render"
[ -x "$render" ] || { echo "manual-pictures: no $render: build first"; exit 1; }
mkdir -p "$out"
if [ -z "${MANUAL_PICTURES_DISPLAY:-}" ]; then
  exec env MANUAL_PICTURES_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x1400x24 -nolisten tcp" "$0" "$out"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export MESA_SHADER_CACHE_DIR="$work/shader-cache" KIT_BUS="pumo-manual-$$"

# The frame every picture is taken at: three seconds of the demo, the display full.
picture_frame=180
# Where the header's buttons are at 100 % (the editor's window sits at the
# display's corner: Xvfb has no window manager to move it).
help_button=(432 22)
zoom_button=(484 22)
zoom_button_at_150=(726 33)
depth_knob=(78 420)

frame_file() { printf '%s/frame-%05d.png' "$1" "$2"; }

wait_for() {
  local file="$1" pid="$2"
  while [ ! -f "$file" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "manual-pictures: pumo-render ended before $file"; return 1; }
    sleep 0.05
  done
}

# picture NAME [--set KEY=VALUE ...] [-- ACTION...]: one run of the editor;
# each ACTION (help, zoom, zoom-150, point-depth) is done once frame 30 is written.
picture() {
  local name="$1" frames="$work/$1"
  shift
  local settings=() actions=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do settings+=("$1"); shift; done
  [ $# -gt 0 ] && shift && actions=("$@")
  mkdir -p "$frames"
  KIT_SHOT_FRAMES="$frames" "$render" --editor --seconds 60 "${settings[@]}" >"$frames.log" 2>&1 &
  local pid=$!
  if [ ${#actions[@]} -gt 0 ]; then
    wait_for "$(frame_file "$frames" 30)" "$pid"
    for action in "${actions[@]}"; do
      case "$action" in
        help) xdotool mousemove "${help_button[@]}" click 1 ;;
        zoom) xdotool mousemove "${zoom_button[@]}" click 1 ;;
        zoom-150) xdotool mousemove "${zoom_button_at_150[@]}" click 1 ;;
        point-depth) xdotool mousemove "${depth_knob[@]}" ;;
      esac
      sleep 0.5
    done
  fi
  # The actions' effects must have settled well before the picture's frame.
  if [ -f "$(frame_file "$frames" $((picture_frame - 30)))" ] && [ ${#actions[@]} -gt 0 ]; then
    kill "$pid"
    echo "manual-pictures: $name: the editor drew faster than the actions; raise picture_frame"
    return 1
  fi
  wait_for "$(frame_file "$frames" "$picture_frame")" "$pid"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  cp "$(frame_file "$frames" "$picture_frame")" "$out/$name.png"
  if command -v optipng >/dev/null 2>&1; then
    optipng -quiet -o2 -strip all "$out/$name.png"
  fi
  echo "manual-pictures: $out/$name.png"
}

picture duck
picture send --set mode=send
picture letter --set lookahead=on
picture help -- help point-depth
# Two clicks: 100 % to 150 %, then 200 %.
picture zoom-200 -- zoom zoom-150
