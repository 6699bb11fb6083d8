#!/usr/bin/env bash
# What the hidden tuner costs while a station plays: the program (through the tuner driver, which
# opens the tuner with the mini player bar's own action and counts the tuner's painted frames) with
# the tuner open for a minute, first half on the static between two stations, second half locked
# on a station; CPU seconds per minute of the whole program and frames per second of the dial and
# the signal window, beside the mpv command-line player playing the same stream in the same run.
# Everything runs on 127.0.0.1: the local network, a private Xvfb display and a private session bus.
#
#   bench/app/tuner_bench.sh              # 60 s with the tuner open (30 s static, 30 s locked)
#   MEASURE_SECONDS=20 bench/app/tuner_bench.sh
#   TAMSEL_BENCH_DISPLAY=:99 bench/app/tuner_bench.sh   # a given display number instead of a free one
#   TAMSEL_BENCH_PERF=out.data bench/app/tuner_bench.sh # also records a perf profile of the static half
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${TAMSEL_BENCH_BUILD:-build/bench}
seconds=${MEASURE_SECONDS:-60}
settle=${SETTLE_SECONDS:-10}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target tamsel_tuner_driver tamsel-network --parallel 2 >/dev/null

work=$(mktemp -d -t tamsel-tuner-bench.XXXXXX)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; wait "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# ---- the local network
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

# ---- sound: a null ALSA device, so the program and mpv both play (and pace) the stream on a
# machine without a sound card
cat >"$work/asound.conf" <<'CONF'
</usr/share/alsa/alsa.conf>
pcm.!default { type null }
CONF
export ALSA_CONFIG_PATH="$work/asound.conf"

# ---- a private display and session bus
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
# measure PID LABEL: CPU seconds per minute over $seconds and the peak resident memory so far;
# beside it the X server's CPU over the same span (what drawing into the window costs it).
measure() {
  local pid=$1 label=$2 c0 c1 x0 x1
  c0=$(cpu_ticks "$pid")
  x0=$(cpu_ticks "$xvfb_pid")
  sleep "$seconds"
  c1=$(cpu_ticks "$pid")
  x1=$(cpu_ticks "$xvfb_pid")
  python3 -c "import sys; c=($c1-$c0)/$ticks; x=($x1-$x0)/$ticks; print(f'{sys.argv[1]:<30} {c*60/$seconds:6.2f} CPU s/min   peak {$(peak_kb "$pid")/1024:6.1f} MB   (X server {x*60/$seconds:5.2f} CPU s/min)')" "$label"
}

half=$((seconds / 2))
echo "stream: $stream, ${seconds} s per measurement"

# ---- the floor: mpv decoding the same stream
mpv --no-video --no-config --really-quiet --ao=alsa "$stream" >/dev/null 2>&1 &
mpv_pid=$!
pids+=($mpv_pid)
sleep "$settle"
kill -0 "$mpv_pid" || { echo "mpv did not play the stream" >&2; exit 1; }
measure "$mpv_pid" "mpv (no window)"
kill -TERM "$mpv_pid"; wait "$mpv_pid" 2>/dev/null || true

# ---- the program with the tuner open
TAMSEL_TUNER_FPS=1 "$build/bench/app/tamsel_tuner_driver" >"$work/app.log" 2>"$work/app.err" &
app_pid=$!
pids+=($app_pid)
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^tamsel_fm$' | head -n1)
sleep 4  # stations and statuses load
state=""
for _ in 1 2 3; do  # on a busy machine the stations may not be there at the first try
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  # The tuner opens on the first station on air; its tune-in button (Return) plays it and closes.
  xdotool key --window "$window" F9
  sleep 2
  xdotool key --window "$window" Return
  for _ in $(seq 1 50); do
    state=$(playerctl --all-players status 2>/dev/null | head -n1 || true)
    [ "$state" = "Playing" ] && break 2
    sleep 0.2
  done
done
[ "$state" = "Playing" ] || { echo "the program did not start playing (state: ${state:-none})" >&2; cat "$work/app.err" >&2; exit 1; }
sleep 1
xdotool key --window "$window" F9      # the driver opens the tuner through the bar
sleep 2
# Off the first station into the gap: the static shows.
xdotool key --window "$window" --repeat 11 --delay 30 Right   # 88.6 -> 89.7: 1.1 MHz from either neighbour
sleep 2
# fps: the mean of the driver's 5-second reports that fall inside the measurement.
fps_since() { tail -n +"$1" "$work/app.err" | awk '/^tuner fps/ {d += $4; s += $6; n++} END {if (n) printf "dial %.1f fps, signal window %.1f fps", d / n, s / n; else print "no frame reports"}'; }
seconds=$half
mark=$(($(wc -l <"$work/app.err") + 2))
if [ -n "${TAMSEL_BENCH_PERF:-}" ]; then
  perf record -g -F 499 -o "$TAMSEL_BENCH_PERF" -p "$app_pid" -- sleep "$seconds" >/dev/null 2>&1 &
  pids+=($!)
fi
measure "$app_pid" "tamsel_fm, tuner on static"
echo "   $(fps_since "$mark")"
xdotool key --window "$window" Next    # Page Down: on to the station below
sleep 2
mark=$(($(wc -l <"$work/app.err") + 2))
measure "$app_pid" "tamsel_fm, tuner locked"
echo "   $(fps_since "$mark")"
xdotool windowunmap --sync "$window"
sleep 2
mark=$(($(wc -l <"$work/app.err") + 2))
measure "$app_pid" "tamsel_fm, window unmapped"
echo "   $(fps_since "$mark")"
state=$(playerctl --all-players status 2>/dev/null | head -n1 || true)
echo "still playing after the measurements: $state"
