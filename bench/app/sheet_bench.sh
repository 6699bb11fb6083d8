#!/usr/bin/env bash
# What the now-playing sheet costs while a station plays: the program with the sheet open for
# $MEASURE_SECONDS (60 by default), its CPU seconds per minute and peak memory, the frames per
# second its disc reached, beside the mpv command-line player on the same stream in the same run.
# Everything runs on 127.0.0.1: the local network, a private Xvfb display and a private bus.
#
#   bench/app/sheet_bench.sh
#   MEASURE_SECONDS=20 bench/app/sheet_bench.sh
#   TAMSEL_BENCH_DISPLAY=:99 bench/app/sheet_bench.sh   # a given display number instead of a free one
#   TAMSEL_BENCH_PERF=out.data bench/app/sheet_bench.sh # also records a perf profile of the measurement
#
# Targets: at least 50 disc frames per second, under 9 CPU s/min for the whole program, peak
# memory under 160 MB.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${TAMSEL_BENCH_BUILD:-build/bench}
seconds=${MEASURE_SECONDS:-60}
settle=${SETTLE_SECONDS:-10}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tamsel_fm tamsel-network --parallel 2 >/dev/null

work=$(mktemp -d -t tamsel-sheet-bench.XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

network/start --build-dir "$build" --api-port 0 --stream-port 0 --icecast-port 0 >"$work/network.log" 2>"$work/network.err" &
pids+=($!)
for _ in $(seq 1 900); do
  grep -q '^STREAM ' "$work/network.log" && break
  kill -0 "${pids[0]}" 2>/dev/null || { cat "$work/network.err" >&2; echo "the local network did not start" >&2; exit 1; }
  sleep 0.2
done
export TAMSEL_API_BASE=$(sed -n 's/^API //p' "$work/network.log")
export TAMSEL_STREAM_BASE=$(sed -n 's/^STREAM //p' "$work/network.log")
[ -n "$TAMSEL_STREAM_BASE" ] || { echo "the local network did not answer" >&2; exit 1; }
stream=$(curl -fsS "$TAMSEL_API_BASE/fm/api/stations" | python3 -c '
import json, sys
doc = json.load(sys.stdin)
stations = doc["stations"] if isinstance(doc, dict) else doc
print(next(s["streamUrl"] for s in stations if s.get("availability") == "available"))')

cat >"$work/asound.conf" <<'CONF'
</usr/share/alsa/alsa.conf>
pcm.!default { type null }
CONF
export ALSA_CONFIG_PATH="$work/asound.conf"

display=${TAMSEL_BENCH_DISPLAY:-}
[ -z "$display" ] || [ ! -e "/tmp/.X11-unix/X${display#:}" ] || { echo "display $display is in use" >&2; exit 1; }
[ -n "$display" ] || for n in $(seq 150 250); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
pids+=($xvfb_pid)
export DISPLAY=$display
for _ in $(seq 1 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
eval "$(dbus-launch --sh-syntax)"
pids+=("$DBUS_SESSION_BUS_PID")

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }
measure() {
  local pid=$1 label=$2 c0 c1 x0 x1
  c0=$(cpu_ticks "$pid")
  x0=$(cpu_ticks "$xvfb_pid")
  sleep "$seconds"
  c1=$(cpu_ticks "$pid")
  x1=$(cpu_ticks "$xvfb_pid")
  python3 -c "import sys; c=($c1-$c0)/$ticks; x=($x1-$x0)/$ticks; print(f'{sys.argv[1]:<30} {c*60/$seconds:6.2f} CPU s/min   peak {$(peak_kb "$pid")/1024:6.1f} MB   (X server {x*60/$seconds:5.2f} CPU s/min)')" "$label"
}

echo "stream: $stream, ${seconds} s per measurement"

# ---- the floor: mpv decoding the same stream
mpv --no-video --no-config --really-quiet --ao=alsa "$stream" >/dev/null 2>&1 &
mpv_pid=$!
pids+=($mpv_pid)
sleep "$settle"
kill -0 "$mpv_pid" || { echo "mpv did not play the stream" >&2; exit 1; }
measure "$mpv_pid" "mpv (no window)"
kill -TERM "$mpv_pid"; wait "$mpv_pid" 2>/dev/null || true

# ---- the program: a station playing, the now-playing sheet open
# Appended, so the log can be emptied between phases.
TAMSEL_FRAME_STATS=1 "$build/host/tamsel_fm" >>"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)
window=$(timeout 30 xdotool search --sync --name '^tamsel_fm$' | head -n1)
sleep 8  # stations and statuses load
xdotool windowfocus --sync "$window" 2>/dev/null || true
# The mini player bar's play button and its body, at their places under the radio tab's header in
# the 1280 x 720 window.
play_x=${PLAY_X:-1183} play_y=${PLAY_Y:-94} bar_x=${BAR_X:-300} bar_y=${BAR_Y:-94}
state=""
for attempt in 1 2 3; do
  xdotool mousemove --window "$window" "$play_x" "$play_y" click 1
  for _ in $(seq 1 50); do
    state=$(playerctl --all-players status 2>/dev/null | head -n1 || true)
    [ "$state" = "Playing" ] && break 2
    sleep 0.2
  done
done
[ "$state" = "Playing" ] || { echo "the program did not start playing (state: ${state:-none})" >&2; cat "$work/app.log" >&2; exit 1; }
xdotool mousemove --window "$window" "$bar_x" "$bar_y" click 1
for _ in $(seq 1 125); do grep -q '^disc fps' "$work/app.log" && break; sleep 0.2; done  # every 10 s while open
grep -q '^disc fps' "$work/app.log" || { echo "the sheet did not open" >&2; cat "$work/app.log" >&2; exit 1; }
: >"$work/app.log"
if [ -n "${TAMSEL_BENCH_PERF:-}" ]; then
  perf record -g -F 499 -o "$TAMSEL_BENCH_PERF" -p "$app_pid" -- sleep "$seconds" >/dev/null 2>&1 &
  pids+=($!)
fi
measure "$app_pid" "tamsel_fm, sheet open"
echo "disc frames per second (10 s windows): $(grep '^disc fps' "$work/app.log" | awk '{print $3}' | paste -sd' ')"
state=$(playerctl --all-players status 2>/dev/null | head -n1 || true)
echo "still playing after the measurement: $state"
