#!/usr/bin/env bash
# What the window costs while a station plays, beside the mpv command-line player playing the same
# stream to the same sound server (a PulseAudio null sink on a private runtime folder) in the same
# run. Per run, interleaved: mpv, then the program with its radio tab shown, then with its window
# unmapped (the minimised case; Xvfb has no window manager to iconify it). For each: CPU seconds
# per minute of the player's process, its peak resident memory, the X server's and the sound
# server's CPU over the same span, and the gaps in the sound (runs of silence of 0.1 s or more in
# what reaches the sink, read from its monitor). The program's paint events are counted
# (TAMSEL_PAINT_COUNT). Also: the time from launch to the window's first paint, the time from
# Space to the first sound at the sink (which includes the sound server's buffering; mpv: from
# launch), the first decoded audio in-process on the same stream (bench/audio, beside mpv's), and
# the 50-station poll.
# The last line is for scripts:
#   RATIO shown=… unmapped=… peak_mb=… unmapped_paints=… window_ms=… first_audio_ms=… sink_sound_ms=… poll_us=…
#
#   bench/app/paint_bench.sh                       # 2 runs, 60 s per measurement, 20 s settling
#   RUNS=3 MEASURE_SECONDS=30 bench/app/paint_bench.sh
#   LONG_MINUTES=60 bench/app/paint_bench.sh       # long mode: one hour of playing, memory each
#                                                  # minute, the stream cut every FAULT_EVERY s
#   PIN_CPU= bench/app/paint_bench.sh              # the players and the sound server unpinned
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${TAMSEL_BENCH_BUILD:-build/bench}
seconds=${MEASURE_SECONDS:-60}
settle=${SETTLE_SECONDS:-20}
runs=${RUNS:-2}
long_minutes=${LONG_MINUTES:-0}
fault_every=${FAULT_EVERY:-120}
# The sound server, each player and the recorder run on one CPU (PIN_CPU, default 0; empty:
# wherever the scheduler puts them). On a virtual machine a wakeup that crosses CPUs costs several
# times one that does not, and the scheduler placed the sound server and a player's audio threads
# apart in some playbacks and not in others: the same player's audio then cost about twice as
# much, at the same wakeup rate, whichever player it was. Pinned, both players are measured in the
# placement that a desktop's cheap wakeups resemble, and a run's ratio no longer depends on that.
pin=()
[ -n "${PIN_CPU-0}" ] && pin=(taskset -c "${PIN_CPU-0}")

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_BUILD_TESTS=OFF -DTAMSEL_BUILD_BENCH=ON >/dev/null
fi
cmake --build "$build" --target tamsel_fm tamsel-network live_poll_bench audio_startup_bench --parallel 2 >/dev/null

work=$(mktemp -d -t tamsel-paint-bench.XXXXXX)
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

# ---- the sound server: PulseAudio with one null sink, on a private runtime folder and socket
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_RUNTIME_DIR/pulse" && chmod 700 "$XDG_RUNTIME_DIR"
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
export PULSE_STATE_PATH="$work/pulse-state"
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
"${pin[@]}" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
  --load="module-native-protocol-unix auth-anonymous=1 socket=$XDG_RUNTIME_DIR/pulse/native" \
  --load="module-null-sink sink_name=bench rate=44100" >"$work/pulse.log" 2>&1 &
pulse_pid=$!
pids+=($pulse_pid)
for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null 2>&1 || { cat "$work/pulse.log" >&2; echo "PulseAudio did not start" >&2; exit 1; }
pactl set-default-sink bench

# ---- a private display and session bus
display=${BENCH_DISPLAY:-}  # a display number to use, or the first free one from :150
for n in $( [ -z "$display" ] && seq 150 250); do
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
now() { date +%s.%N; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
paints() { awk '/^total / {print $2}' "$work/paints" 2>/dev/null || echo 0; }
load() { cut -d' ' -f1-3 /proc/loadavg; }

# The sink's monitor, recorded from now on into $work/$1.raw (16-bit stereo at 44.1 kHz).
record() {
  rm -f "$work/$1.raw"
  "${pin[@]}" parec -d bench.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 >"$work/$1.raw" 2>/dev/null &
  rec_pid=$!
  pids+=($rec_pid)
}
stop_record() { kill -TERM "$rec_pid" 2>/dev/null || true; wait "$rec_pid" 2>/dev/null || true; }
# sound NAME FROM TO [AFTER]: seconds from AFTER (a wall time) to the first sound, and the gaps
# (silence of 0.1 s or more after the first sound) between wall times FROM and TO.
sound() {
  python3 - "$work/$1.raw" "$2" "$3" "${4:-}" <<'PY'
import array, os, sys
path, t0, t1, after = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
rate = 44100
data = array.array("h")
with open(path, "rb") as f:
    raw = f.read()
data.frombytes(raw[: len(raw) // 4 * 4])
frames = len(data) // 2
# The recording runs in real time from whenever parec got connected (up to a second late on a busy
# machine): its last sample was written at the file's modification time.
start = os.stat(path).st_mtime - frames / rate
loud = [abs(data[2 * i]) > 2 or abs(data[2 * i + 1]) > 2 for i in range(frames)] if frames else []
first = next((i for i, x in enumerate(loud) if x), None)
first_ms = "-"
if after and first is not None:
    first_ms = f"{(start + first / rate - float(after)) * 1000:.0f}"
gaps = []
lo, hi = max(int((t0 - start) * rate), first or 0), min(int((t1 - start) * rate), frames)
run = 0
for i in range(lo, hi):
    if loud[i]:
        if run >= rate // 10: gaps.append(run / rate)
        run = 0
    else:
        run += 1
if run >= rate // 10: gaps.append(run / rate)
print(first_ms, len(gaps), " ".join(f"{g:.2f}" for g in gaps) or "-")
PY
}
# measure PID LABEL NAME: CPU seconds per minute over $seconds (written to $work/NAME.cpu), peak
# memory, the X and sound servers' CPU, paints and sound gaps over the same span.
measure() {
  local pid=$1 label=$2 name=$3 c0 c1 x0 x1 p0 p1 a0 a1 t0 t1 l
  l=$(load)
  c0=$(cpu_ticks "$pid"); x0=$(cpu_ticks "$xvfb_pid"); p0=$(cpu_ticks "$pulse_pid"); a0=$(paints); t0=$(now)
  sleep "$seconds"
  c1=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$xvfb_pid"); p1=$(cpu_ticks "$pulse_pid"); a1=$(paints); t1=$(now)
  read -r _ ngaps gaps < <(sound "$4" "$t0" "$t1")
  python3 -c "
c=($c1-$c0)/$ticks*60/$seconds; print(f'{c:.3f}', file=open('$work/$name.cpu','w'))
print(f'{\"$label\":<28} {c:5.2f} CPU s/min  peak {$(peak_kb "$pid")/1024:5.1f} MB  X {($x1-$x0)/$ticks*60/$seconds:4.2f}  pulse {($p1-$p0)/$ticks*60/$seconds:4.2f}  paints/s {($a1-$a0)/$seconds:6.1f}  gaps $ngaps ($gaps)  load $l')"
  [ "$name" = "${name%mpv}" ] && echo "$((a1 - a0))" >"$work/$name.paints" || true
}

start_app() {
  rm -f "$work/paints"
  TAMSEL_PAINT_COUNT="$work/paints" "${pin[@]}" "$build/host/tamsel_fm" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  window=$(timeout 30 xdotool search --sync --name '^tamsel_fm$' | head -n1)
  for _ in $(seq 1 50); do [ -s "$work/paints" ] && break; sleep 0.1; done
  awk '/^first-paint-ms / {print $2}' "$work/paints" >"$work/window_ms.$1"
  sleep 4  # stations and statuses load
  xdotool windowfocus --sync "$window" 2>/dev/null || true
}
play_app() {
  record "$1"
  sleep 0.5
  space_at=$(now)
  xdotool key --window "$window" space   # Space plays the selected station
  local state=""
  for _ in $(seq 1 50); do
    state=$(playerctl --all-players status 2>/dev/null | head -n1 || true)
    [ "$state" = "Playing" ] && break
    sleep 0.2
  done
  [ "$state" = "Playing" ] || { echo "the program did not start playing (state: ${state:-none})" >&2; cat "$work/app.log" >&2; exit 1; }
}
stop_pid() { kill -TERM "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

echo "stream: $stream; ${runs} runs, ${seconds} s per measurement after ${settle} s; $(nproc) cores; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'); players and sound server $([ ${#pin[@]} -gt 0 ] && echo "on CPU ${PIN_CPU-0}" || echo unpinned)"
echo "CPU s/min of the player's process; X and pulse: CPU s/min of the X and sound servers over the same span"

if [ "$long_minutes" -gt 0 ]; then
  # ---- long mode: the program plays for LONG_MINUTES, its listener connection is cut every
  # FAULT_EVERY seconds (Icecast's admin interface), and its memory is sampled each minute.
  rundir=$(sed -n 's/.*runtime folder //p' "$work/network.log" "$work/network.err" | head -n1)
  ice=$(sed -n 's/.*Icecast \(http[^ ]*\) .*/\1/p' "$work/network.log" "$work/network.err" | head -n1)
  admin_pw=$(sed -n 2p "$rundir/icecast-admin" 2>/dev/null || true)
  mount="/${stream##*/}"
  start_app long
  play_app long
  begin=$(now); next_fault=$fault_every; faults=0
  printf '%6s %9s %9s %10s %7s %s\n' minute "rss MB" "peak MB" "CPU s/min" faults load
  c_prev=$(cpu_ticks "$app_pid")
  for minute in $(seq 1 "$long_minutes"); do
    while :; do
      elapsed=$(python3 -c "print(int($(now) - $begin))")
      [ "$elapsed" -ge $((minute * 60)) ] && break
      if [ -n "$admin_pw" ] && [ "$elapsed" -ge "$next_fault" ]; then
        for id in $(curl -fsS -u "admin:$admin_pw" "$ice/admin/listclients?mount=$mount" 2>/dev/null | grep -o '<ID>[0-9]*</ID>' | tr -dc '0-9\n'); do
          curl -fsS -u "admin:$admin_pw" "$ice/admin/killclient?mount=$mount&id=$id" >/dev/null 2>&1 && faults=$((faults + 1))
        done
        next_fault=$((next_fault + fault_every))
      fi
      sleep 1
    done
    c_now=$(cpu_ticks "$app_pid")
    printf '%6d %9.1f %9.1f %10.2f %7d %s\n' "$minute" "$(($(rss_kb "$app_pid") / 1024))" "$(($(peak_kb "$app_pid") / 1024))" \
      "$(python3 -c "print(($c_now-$c_prev)/$ticks)")" "$faults" "$(load)"
    c_prev=$c_now
  done
  stop_record
  echo "client.conf warnings: $(grep -c 'client.conf' "$work/app.log" || true); app log lines: $(wc -l <"$work/app.log")"
  exit 0
fi

for run in $(seq 1 "$runs"); do
  echo "---- run $run"
  # The floor: mpv decoding the same stream to the same sound server.
  record "mpv$run"
  sleep 0.5
  mpv_launch=$(now)
  "${pin[@]}" mpv --no-video --no-config --really-quiet --ao=pulse "$stream" >/dev/null 2>&1 &
  mpv_pid=$!
  pids+=($mpv_pid)
  sleep "$settle"
  kill -0 "$mpv_pid" || { echo "mpv did not play the stream" >&2; exit 1; }
  measure "$mpv_pid" "mpv --no-video" "mpv$run" "mpv$run"
  stop_record
  read -r first _ < <(sound "mpv$run" 0 0 "$mpv_launch")
  echo "$first" >"$work/first_audio_mpv.$run"
  stop_pid "$mpv_pid"

  # The program: radio tab shown, a station playing; then its window unmapped.
  start_app "$run"
  play_app "app$run"
  sleep "$settle"
  measure "$app_pid" "tamsel_fm, radio tab shown" "shown$run" "app$run"
  xdotool windowunmap --sync "$window"
  sleep 2
  measure "$app_pid" "tamsel_fm, window unmapped" "unmapped$run" "app$run"
  stop_record
  read -r first _ < <(sound "app$run" 0 0 "$space_at")
  echo "$first" >"$work/first_audio.$run"
  echo "$(($(peak_kb "$app_pid") / 1024))" >"$work/peak.$run"
  echo "window first painted $(cat "$work/window_ms.$run") ms after launch; first sound $first ms after Space (mpv: $(cat "$work/first_audio_mpv.$run") ms after launch); client.conf warnings $(grep -c 'client.conf' "$work/app.log" || true)"
  state=$(playerctl --all-players status 2>/dev/null | head -n1 || true)
  [ "$state" = "Playing" ] || echo "NOTE: not playing after the measurements (state: ${state:-none})"
  stop_pid "$app_pid"
done

# First audio in-process: from the start of a station to the player's first audio played, on the
# same stream, beside mpv's launch to its first decoded audio (bench/audio/startup_latency.cpp).
"$build/bench/audio/audio_startup_bench" --url "$stream" --runs "${AUDIO_RUNS:-10}" --play-seconds 0 >"$work/audio.txt" 2>&1 || true
grep -E '^(playStation|mpv launch)' "$work/audio.txt" || { echo "audio start-up benchmark failed:"; cat "$work/audio.txt"; }
audio_ms=$(awk '/^playStation/ {printf "%.0f", $7 * 1000}' "$work/audio.txt")
audio_mpv_ms=$(awk '/^mpv launch/ {printf "%.0f", $8 * 1000}' "$work/audio.txt")

poll_us=$("$build/bench/live/live_poll_bench" --benchmark_format=csv 2>/dev/null | python3 -c '
import csv, sys
rows = [r for r in csv.reader(sys.stdin) if len(r) > 3 and r[0].startswith("\"") is False and r[0] != "name"]
# CPU time per poll (wall time on a shared machine includes the work of others)
times = [float(r[3]) * {"ns": 1e-3, "us": 1, "ms": 1e3}.get(r[4], 1) for r in rows if r[4] in ("ns", "us", "ms")]
print(f"{max(times):.1f}" if times else "-")')

python3 - "$work" "$runs" "$poll_us" "${audio_ms:--}" "${audio_mpv_ms:--}" <<'PY'
import statistics, sys
work, runs, poll, audio, audio_mpv = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5]
def read(name):
    try:
        return float(open(f"{work}/{name}").read().split()[0])
    except Exception:
        return float("nan")
def med(prefix):
    return statistics.median(read(f"{prefix}{r}") for r in range(1, runs + 1))
shown = statistics.median(read(f"shown{r}.cpu") / read(f"mpv{r}.cpu") for r in range(1, runs + 1))
unmapped = statistics.median(read(f"unmapped{r}.cpu") / read(f"mpv{r}.cpu") for r in range(1, runs + 1))
peak = max(read(f"peak.{r}") for r in range(1, runs + 1))
upaints = max(read(f"unmapped{r}.paints") for r in range(1, runs + 1))
window = med("window_ms.")
first = med("first_audio.")
mpv_first = med("first_audio_mpv.")
print("---- medians over the runs (targets in brackets)")
print(f"radio tab shown      {shown:5.2f} x mpv   [<= 1.5]")
print(f"window unmapped      {unmapped:5.2f} x mpv   [<= 0.8], paints while unmapped {upaints:.0f} [0]")
print(f"peak memory          {peak:5.0f} MB       [< 90]")
print(f"window first paint   {window:5.0f} ms       [<= 300]")
print(f"first audio          {audio:>5} ms       [<= 250] in-process, median   (mpv: {audio_mpv} ms after launch)")
print(f"first sound at sink  {first:5.0f} ms       after Space, with the sound server's buffering   (mpv: {mpv_first:.0f} ms after launch)")
print(f"50-station poll      {poll} us        [< 1000]")
print(f"RATIO shown={shown:.3f} unmapped={unmapped:.3f} peak_mb={peak:.0f} unmapped_paints={upaints:.0f} window_ms={window:.0f} first_audio_ms={audio} sink_sound_ms={first:.0f} poll_us={poll}")
PY
