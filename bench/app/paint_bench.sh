#!/usr/bin/env bash
# What the window costs while a station plays, beside the mpv command-line player and the GTK radio
# player goodvibes playing the same stream to the same sound server (a PulseAudio null sink on a
# private runtime folder) in the same round. Each round measures, in an order rotated from round to
# round: mpv; the program with its radio tab shown, then with its window unmapped (the minimised
# case; Xvfb has no window manager to iconify it); goodvibes with its window shown. For each: CPU
# seconds per minute of the player's process, its peak resident memory (VmHWM), its private dirty
# memory, the wakeups per second of its threads (voluntary context switches) and of the sound
# server, the X and sound servers' CPU over the same span, and the gaps in the sound (runs of
# silence of 0.1 s or more in what reaches the sink, read from its monitor). The program's paint
# events are counted (TAMSEL_PAINT_COUNT), its threads' wakeups listed, and its UI thread pinged
# every 20 ms over the session bus around a play, a switch and a drop of its connection. Then: the
# time from launch to the window's first paint, the first decoded audio in-process on the
# benchmark's own stream (bench/audio, beside mpv's), how late a pause, a volume change and a
# switch are heard at the sink, the plugin registry's cost at the first start after an install,
# and the 50-station poll.
# The last line is for scripts:
#   RATIO shown=… unmapped=… goodvibes=… peak_mb=… dirty_mb=… unmapped_paints=… window_ms=… first_audio_ms=… stall_ms=… poll_us=…
#
#   bench/app/paint_bench.sh                       # 3 rounds, 60 s per measurement, 20 s settling
#   RUNS=2 MEASURE_SECONDS=30 bench/app/paint_bench.sh
#   LONG_MINUTES=60 bench/app/paint_bench.sh       # long mode: one hour of playing, memory each
#                                                  # minute, the stream cut every FAULT_EVERY s
#   PIN_CPU= bench/app/paint_bench.sh              # the players and the sound server unpinned
#   GOODVIBES= bench/app/paint_bench.sh            # without goodvibes
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${TAMSEL_BENCH_BUILD:-build/bench}
seconds=${MEASURE_SECONDS:-60}
settle=${SETTLE_SECONDS:-20}
runs=${RUNS:-3}
goodvibes=${GOODVIBES-goodvibes}
command -v "$goodvibes" >/dev/null 2>&1 || goodvibes=""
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
cmake --build "$build" --target tamsel_fm tamsel-network live_poll_bench audio_startup_bench tamsel_ui_ping --parallel 2 >/dev/null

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
# Wakeups: voluntary context switches of all of a process's threads (a thread that sleeps and is
# woken), and per thread as "TID comm count" lines.
wakeups() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {s += $2} END {print s + 0}'; }
thread_wakeups() {
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${t##*/}" "$(tr ' ' '_' <"$t/comm" 2>/dev/null)" "$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null)"
  done
}
dirty_kb() { awk '/^Private_Dirty:/ {print $2}' "/proc/$1/smaps_rollup"; }

# measure PID LABEL NAME REC: CPU seconds per minute over $seconds (written to $work/NAME.cpu), peak
# memory (NAME.peak), private dirty memory (NAME.dirty), wakeups a second of the process and of
# the sound server, the X and sound servers' CPU, paints and sound gaps (in the recording REC) over
# the same span; the threads' wakeups a second go to NAME.threads.
measure() {
  local pid=$1 label=$2 name=$3 c0 c1 x0 x1 p0 p1 a0 a1 w0 w1 pw0 pw1 t0 t1 l
  l=$(load)
  thread_wakeups "$pid" >"$work/$name.threads0"
  c0=$(cpu_ticks "$pid"); x0=$(cpu_ticks "$xvfb_pid"); p0=$(cpu_ticks "$pulse_pid"); a0=$(paints); t0=$(now)
  w0=$(wakeups "$pid"); pw0=$(wakeups "$pulse_pid")
  sleep "$seconds"
  c1=$(cpu_ticks "$pid"); x1=$(cpu_ticks "$xvfb_pid"); p1=$(cpu_ticks "$pulse_pid"); a1=$(paints); t1=$(now)
  w1=$(wakeups "$pid"); pw1=$(wakeups "$pulse_pid")
  thread_wakeups "$pid" >"$work/$name.threads1"
  read -r _ ngaps gaps < <(sound "$4" "$t0" "$t1")
  echo "$(peak_kb "$pid")" >"$work/$name.peak"
  echo "$(dirty_kb "$pid")" >"$work/$name.dirty"
  python3 - "$work" "$name" "$seconds" <<'PY'
import sys
work, name, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
def read(path):
    rows = {}
    for line in open(path):
        parts = line.split()
        if len(parts) == 3 and parts[2].isdigit():
            rows[parts[0]] = (parts[1], int(parts[2]))
    return rows
before, after = read(f"{work}/{name}.threads0"), read(f"{work}/{name}.threads1")
rates = sorted(((after[t][1] - before.get(t, (None, 0))[1]) / seconds, after[t][0]) for t in after)
with open(f"{work}/{name}.threads", "w") as out:
    out.write(" ".join(f"{comm} {rate:.0f}" for rate, comm in reversed(rates) if rate >= 0.5) + "\n")
PY
  python3 -c "
c=($c1-$c0)/$ticks*60/$seconds; print(f'{c:.3f}', file=open('$work/$name.cpu','w'))
w=($w1-$w0)/$seconds; print(f'{w:.1f}', file=open('$work/$name.wakeups','w'))
print(f'{\"$label\":<28} {c:5.2f} CPU s/min  peak {$(peak_kb "$pid")/1024:5.1f} MB  dirty {$(dirty_kb "$pid")/1024:5.1f} MB  wakeups/s {w:5.0f} (pulse {($pw1-$pw0)/$seconds:4.0f})  X {($x1-$x0)/$ticks*60/$seconds:4.2f}  pulse {($p1-$p0)/$ticks*60/$seconds:4.2f}  paints/s {($a1-$a0)/$seconds:6.1f}  gaps $ngaps ($gaps)  load $l')"
  echo "$((a1 - a0))" >"$work/$name.paints"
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
app_state() { playerctl --player=tamselfm status 2>/dev/null | head -n1 || true; }
wait_playing() {
  local state=""
  for _ in $(seq 1 50); do
    state=$(app_state)
    [ "$state" = "Playing" ] && return 0
    sleep 0.2
  done
  echo "the program did not play (state: ${state:-none})" >&2
  return 1
}
play_app() {
  record "$1"
  sleep 0.5
  space_at=$(now)
  echo "play $space_at" >>"$work/events.${1#app}"  # the round's events
  xdotool key --window "$window" space   # Space plays the selected station
  wait_playing || { cat "$work/app.log" >&2; exit 1; }
}
# The UI thread's answers to a bus call every 20 ms, into $work/ping.RUN, while it runs.
start_ping() {
  "$build/bench/app/tamsel_ui_ping" --every-ms 20 >>"$work/ping.$1" 2>/dev/null &
  ping_pid=$!
  pids+=($ping_pid)
  sleep 1
}
stop_ping() { stop_pid "$ping_pid"; }
# A switch to the next station and back (the desktop's Next and Previous, which act as a tap on
# the card), and a drop of the program's connection by Icecast.
switch_and_drop() {
  echo "switch $(now)" >>"$work/events.$1"
  playerctl --player=tamselfm next 2>/dev/null || true
  sleep 4
  echo "switch $(now)" >>"$work/events.$1"
  playerctl --player=tamselfm previous 2>/dev/null || true
  sleep 4
  if [ -n "$admin_pw" ]; then
    echo "drop $(now)" >>"$work/events.$1"
    for id in $(curl -fsS -u "admin:$admin_pw" "$ice/admin/listclients?mount=$mount" 2>/dev/null | grep -o '<ID>[0-9]*</ID>' | tr -dc '0-9\n'); do
      curl -fsS -u "admin:$admin_pw" "$ice/admin/killclient?mount=$mount&id=$id" >/dev/null 2>&1 || true
    done
    sleep 8
  fi
  wait_playing || echo "NOTE: not playing after the switch and the drop"
}
stop_pid() { kill -TERM "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; }

rundir=$(sed -n 's/.*runtime folder //p' "$work/network.log" "$work/network.err" | head -n1)
ice=$(sed -n 's/.*Icecast \(http[^ ]*\) .*/\1/p' "$work/network.log" "$work/network.err" | head -n1)
admin_pw=$(sed -n 2p "$rundir/icecast-admin" 2>/dev/null || true)
mount="/${stream##*/}"

echo "stream: $stream; ${runs} rounds, ${seconds} s per measurement after ${settle} s; $(nproc) cores; $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'); players and sound server $([ ${#pin[@]} -gt 0 ] && echo "on CPU ${PIN_CPU-0}" || echo unpinned)"
echo "CPU s/min of the player's process; X and pulse: CPU s/min of the X and sound servers over the same span"

if [ "$long_minutes" -gt 0 ]; then
  # ---- long mode: the program plays for LONG_MINUTES, its listener connection is cut every
  # FAULT_EVERY seconds (Icecast's admin interface), and its memory is sampled each minute.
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

run_mpv() {
  # The floor: mpv decoding the same stream to the same sound server.
  local run=$1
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
}

run_app() {
  # The program: radio tab shown, a station playing; then its window unmapped. Its UI thread is
  # pinged around the play, a switch and a drop, and not while the CPU is measured.
  local run=$1
  start_app "$run"
  start_ping "$run"
  play_app "app$run"
  sleep 3
  stop_ping
  sleep "$settle"
  measure "$app_pid" "tamsel_fm, radio tab shown" "shown$run" "app$run"
  start_ping "$run"
  switch_and_drop "$run"
  stop_ping
  xdotool windowunmap --sync "$window"
  sleep 5
  measure "$app_pid" "tamsel_fm, window unmapped" "unmapped$run" "app$run"
  stop_record
  read -r first _ < <(sound "app$run" 0 0 "$space_at")
  echo "$first" >"$work/first_audio.$run"
  echo "window first painted $(cat "$work/window_ms.$run") ms after launch; first sound $first ms after Space; client.conf warnings $(grep -c 'client.conf' "$work/app.log" || true)"
  echo "threads' wakeups/s, tab shown:   $(cat "$work/shown$run.threads")"
  echo "threads' wakeups/s, unmapped:    $(cat "$work/unmapped$run.threads")"
  echo "mpv's threads' wakeups/s:        $(cat "$work/mpv$run.threads" 2>/dev/null || echo "(mpv later in this round)")"
  python3 - "$work/ping.$run" "$work/events.$run" <<'PY'
import statistics, sys
pings = [tuple(map(float, l.split())) for l in open(sys.argv[1]) if len(l.split()) == 2]
events = [(l.split()[0], float(l.split()[1])) for l in open(sys.argv[2]) if len(l.split()) == 2]
base = statistics.median(rt for _, rt in pings) if pings else 0.0
worst = []
for kind, t in events:
    xs = [rt for sent, rt in pings if t - 0.1 <= sent <= t + 3.0]
    worst.append(f"{kind} {max(xs) - base:.0f}" if xs else f"{kind} -")
print(f"UI thread, 20 ms pings: {len(pings)}, median answer {base:.1f} ms; worst answer beyond it within 3 s of each action (ms): " + ", ".join(worst))
PY
  state=$(app_state)
  [ "$state" = "Playing" ] || echo "NOTE: not playing after the measurements (state: ${state:-none})"
  stop_pid "$app_pid"
}

run_goodvibes() {
  # The GTK radio player on GStreamer, window shown, playing the same stream.
  local run=$1
  [ -n "$goodvibes" ] || return 0
  mkdir -p "$work/goodvibes/config" "$work/goodvibes/data" "$work/goodvibes/cache"
  record "gv$run"
  sleep 0.5
  XDG_CONFIG_HOME="$work/goodvibes/config" XDG_DATA_HOME="$work/goodvibes/data" XDG_CACHE_HOME="$work/goodvibes/cache" \
    "${pin[@]}" "$goodvibes" "$stream" >"$work/goodvibes.log" 2>&1 &
  gv_pid=$!
  pids+=($gv_pid)
  local state=""
  for _ in $(seq 1 75); do
    state=$(playerctl --player=Goodvibes status 2>/dev/null | head -n1 || true)
    [ "$state" = "Playing" ] && break
    sleep 0.2
  done
  [ "$state" = "Playing" ] || { echo "goodvibes did not play (state: ${state:-none})" >&2; tail -5 "$work/goodvibes.log" >&2; }
  sleep "$settle"
  measure "$gv_pid" "goodvibes, window shown" "gv$run" "gv$run"
  stop_record
  stop_pid "$gv_pid"
}

players=(mpv app goodvibes)
for run in $(seq 1 "$runs"); do
  echo "---- round $run"
  for k in 0 1 2; do
    "run_${players[$(((k + run - 1) % 3))]}" "$run"
  done
done

# First audio in-process: from the start of a station to the player's first audio played, on the
# benchmark's own stream (a local Icecast-like mount with its burst), beside mpv's launch to its
# first decoded audio; then pause, volume and switch as heard at the sink, on the same stream.
"$build/bench/audio/audio_startup_bench" --runs "${AUDIO_RUNS:-10}" --play-seconds 0 >"$work/audio.txt" 2>&1 || true
grep -E '^(playStation|mpv launch)' "$work/audio.txt" || { echo "audio start-up benchmark failed:"; cat "$work/audio.txt"; }
audio_ms=$(awk '/^playStation/ {printf "%.0f", $7 * 1000}' "$work/audio.txt")
audio_mpv_ms=$(awk '/^mpv launch/ {printf "%.0f", $8 * 1000}' "$work/audio.txt")
"${pin[@]}" "$build/bench/audio/audio_startup_bench" --sink "" --controls "${CONTROL_ROUNDS:-5}" >"$work/controls.txt" 2>&1 || true
grep -E '^(pause|volume|switch)' "$work/controls.txt" || { echo "controls benchmark failed:"; cat "$work/controls.txt"; }
# The plugin registry: the first start after plugins were installed rebuilds it (a fresh
# GST_REGISTRY file stands for that), later starts read it.
registry_first() { awk '/^playStation/ {printf "%.0f", $7 * 1000}' "$1"; }
GST_REGISTRY="$work/registry-fresh.bin" "$build/bench/audio/audio_startup_bench" --runs 1 --play-seconds 0 >"$work/registry-cold.txt" 2>&1 || true
GST_REGISTRY="$work/registry-fresh.bin" "$build/bench/audio/audio_startup_bench" --runs 1 --play-seconds 0 >"$work/registry-warm.txt" 2>&1 || true
echo "registry: first start after an install $(registry_first "$work/registry-cold.txt") ms to the first audio, with the registry built $(registry_first "$work/registry-warm.txt") ms (one start each, GStreamer's opening included)"

poll_us=$("$build/bench/live/live_poll_bench" --benchmark_format=csv 2>/dev/null | python3 -c '
import csv, sys
rows = [r for r in csv.reader(sys.stdin) if len(r) > 3 and r[0].startswith("\"") is False and r[0] != "name"]
# CPU time per poll (wall time on a shared machine includes the work of others)
times = [float(r[3]) * {"ns": 1e-3, "us": 1, "ms": 1e3}.get(r[4], 1) for r in rows if r[4] in ("ns", "us", "ms")]
print(f"{max(times):.1f}" if times else "-")')

python3 - "$work" "$runs" "$poll_us" "${audio_ms:--}" "${audio_mpv_ms:--}" "$goodvibes" "$seconds" <<'PY'
import glob, statistics, sys
work, runs, poll, audio, audio_mpv, gv = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
seconds = float(sys.argv[7])
def read(name):
    try:
        return float(open(f"{work}/{name}").read().split()[0])
    except Exception:
        return float("nan")
R = range(1, runs + 1)
def med(values):
    values = [v for v in values if v == v]
    return statistics.median(values) if values else float("nan")
def ratio(prefix):
    return med(read(f"{prefix}{r}.cpu") / read(f"mpv{r}.cpu") for r in R)
shown, unmapped, gvr = ratio("shown"), ratio("unmapped"), ratio("gv")
peak = max(read(f"{p}{r}.peak") for p in ("shown", "unmapped") for r in R) / 1024
dirty = max(read(f"{p}{r}.dirty") for p in ("shown", "unmapped") for r in R) / 1024
upaints = max(read(f"unmapped{r}.paints") for r in R)
spaints = med(read(f"shown{r}.paints") for r in R)
window = med(read(f"window_ms.{r}") for r in R)
first = med(read(f"first_audio.{r}") for r in R)
stall = float("nan")
for path in glob.glob(f"{work}/ping.*"):
    run = path.rsplit(".", 1)[1]
    pings = [tuple(map(float, l.split())) for l in open(path) if len(l.split()) == 2]
    if not pings:
        continue
    base = statistics.median(rt for _, rt in pings)
    for line in open(f"{work}/events.{run}"):
        kind, t = line.split()[0], float(line.split()[1])
        xs = [rt for sent, rt in pings if float(t) - 0.1 <= sent <= float(t) + 3.0]
        if xs:
            stall = max(stall, max(xs) - base) if stall == stall else max(xs) - base
def row(label, prefix):
    cpu = med(read(f"{prefix}{r}.cpu") for r in R)
    return (f"| {label} | {med(read(f'{prefix}{r}.peak') for r in R) / 1024:.1f} | {med(read(f'{prefix}{r}.dirty') for r in R) / 1024:.1f} "
            f"| {cpu:.2f} | {med(read(f'{prefix}{r}.cpu') / read(f'mpv{r}.cpu') for r in R):.2f} | {med(read(f'{prefix}{r}.wakeups') for r in R):.0f} |")
print("---- medians over the rounds")
print("| process | peak RSS MB | private dirty MB | CPU s/min | x mpv | wakeups/s |")
print("|---|---|---|---|---|---|")
print(row("mpv --no-video", "mpv"))
print(row("tamsel_fm, radio tab shown", "shown"))
print(row("tamsel_fm, window unmapped", "unmapped"))
if gv:
    print(row("goodvibes, window shown", "gv"))
print("---- targets")
print(f"radio tab shown      {shown:5.2f} x mpv   [<= 1.0]   (goodvibes {gvr:.2f} x mpv)")
print(f"window unmapped      {unmapped:5.2f} x mpv   [<= 0.6], paints while unmapped {upaints:.0f} [0]; paint events/s with the tab shown {spaints / seconds:.1f}")
print(f"peak memory          {peak:5.1f} MB     [< 75]; private dirty {dirty:.1f} MB [< 20]")
print(f"window first paint   {window:5.0f} ms     [<= 250]")
print(f"first audio          {audio:>5} ms     [<= 250] in-process on the benchmark's stream, median   (mpv: {audio_mpv} ms after launch)")
print(f"first sound at sink  {first:5.0f} ms     after Space, on the local network, with the sound server's buffering")
print(f"UI stall             {stall:5.0f} ms     [<= 50] worst beyond the median answer, at play, switch and drop")
print(f"50-station poll      {poll} us        [< 1000]")
print(f"RATIO shown={shown:.3f} unmapped={unmapped:.3f} goodvibes={gvr:.3f} peak_mb={peak:.1f} dirty_mb={dirty:.1f} unmapped_paints={upaints:.0f} window_ms={window:.0f} first_audio_ms={audio} stall_ms={stall:.0f} poll_us={poll}")
PY
