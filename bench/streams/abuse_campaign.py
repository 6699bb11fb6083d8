#!/usr/bin/env python3
"""Streams under abuse: the real program plays a station of the local network (headless under
Xvfb, ALSA's null device as its sound output) while this script cuts the station, stalls Icecast
and restarts it, spoils the stream, over and over, and measures how the program comes back without
anyone touching it. The program plays through the stream server's relay of the mount
(network/start --stream-front), where the stream faults apply.

Episodes, in a shuffled order:
  cut      the station's source is removed through Icecast's admin interface (killsource); the
           local network keeps the station off the air for --off-air seconds, then its source
           goes on air again;
  stall    Icecast is stopped with SIGSTOP for --stall-seconds, then continued (SIGCONT);
  restart  Icecast is killed (SIGTERM); the local network starts it again in place on its port;
  garbage  the running stream turns to noise for --garbage-seconds (and so does every connection
           opened meanwhile);
  404      the station is cut and its mount answers 404 for --notfound-seconds;
  slow     the mount is held to --slow-rate bytes a second (half the stream's rate by default)
           for --slow-seconds;
  outage   Icecast is stopped for --outage-seconds, long enough for the back-off's longest steps.
Each fault comes at a random moment, 2 to --max-wait (12) s after the sound came back from the last
one. The station is back when the fault ends: its mount on air again after a cut, a restart or a
404, at SIGCONT after a stall or an outage, when the noise or the cap ends.

Per episode: whether the program logged "stream back" (the sound came back without a user
action), seconds from "the station is back" to "stream back" (the station is back when its mount
is on air again in Icecast's status after a cut or a restart, and at SIGCONT after a stall), the
same from the outside (the program's listener shows up on the mount again), the reconnect attempts
the program logged and whether their spacing follows its back-off (1, 2, 4, 8, 16, 32 s), the UI
thread's worst stall during the episode, and its threads, open descriptors and resident memory
afterwards. The UI thread is pinged over the session bus every --ping-ms: a read of the MPRIS
playback status, which the program answers on its UI thread; a stall is the longest answer less
the median answer of the whole run (the ping's own process start and the bus). The ping reads
Position, which the program answers with where its playback is at that moment.

Sound back after the station: for an episode where the program logged a drop, from "the station
is back" to its "stream back" line; for one it bridged without a drop, to the first moment after
the station is back that the position moves on (0 when it never stopped).

Seconds behind live after each recovery: the relay stamps every connection with the moment its
first byte was live at the source (GET /_test/stream-connections: liveStart, the bytes' rate and
the noise it sent), and the program tells over MPRIS how much of the connection's audio it has
played (Position, read by the ping below). What plays at time T was live at liveStart + Position +
noise / rate, so it is T minus that behind live. Measured 3 s after the sound is back; a fresh start
is measured too (about Icecast's burst, which a new listener is sent at once).

Sound: the program plays into a null sink of a private PulseAudio, which takes samples at the pace
of a sound card. (ALSA's null device takes them as fast as they come: a player on it plays
whatever arrives at once, never holds a backlog and plays a slow link slowly instead of running
dry, so neither backlogs nor the gaps of a slow link show.) Whether the sound flows is read from
the position: it moves on while sound reaches the sink and stands still while none does.

  bench/streams/abuse_campaign.py                          # 100 cuts, 20 stalls, 10 restarts, ...
  bench/streams/abuse_campaign.py --cuts 10 --stalls 3 --restarts 2 --garbage 3 --notfound 3 \
      --slow 3 --outages 1
  bench/streams/abuse_campaign.py --display :93 --results bench/streams/results/run.md

Everything runs on 127.0.0.1: the local network, a private Xvfb display and a private session bus.
"""

import argparse
import base64
import json
import os
import random
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BACKOFF = [1.0, 2.0, 4.0, 8.0, 16.0, 32.0]  # the program's reconnect delays
# The figures of the probe that issue 25 reports (libmpv player, Release), for the comparison:
# sound after the station is back (median), and what it says of the time behind live.
BEFORE = {
    "cut": "sound 2.9 s (median)",
    "stall": "sound 3.1 s after the server resumes",
    "404": "sound 7.9 s",
    "garbage": "loading 30-128 s, then 20-70 s behind live",
    "outage": "sound up to 32 s (30.8 s)",
    "slow": "-",
    "restart": "-",
}
SETTLE = 3.0  # seconds after the sound is back before the time behind live is read


def say(text):
    print(f"[{time.strftime('%H:%M:%S')}] {text}", file=sys.stderr, flush=True)


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--cuts", type=int, default=100)
    p.add_argument("--stalls", type=int, default=20)
    p.add_argument("--restarts", type=int, default=10)
    p.add_argument("--garbage", type=int, default=10)
    p.add_argument("--notfound", type=int, default=10)
    p.add_argument("--slow", type=int, default=5)
    p.add_argument("--outages", type=int, default=3)
    p.add_argument("--stall-seconds", type=float, default=20.0)
    p.add_argument("--garbage-seconds", type=float, default=8.0)
    p.add_argument("--notfound-seconds", type=float, default=12.0)
    p.add_argument("--slow-seconds", type=float, default=20.0)
    p.add_argument("--slow-rate", type=int, default=8000, help="bytes a second a slowed mount gets")
    p.add_argument("--outage-seconds", type=float, default=90.0)
    p.add_argument("--ping-ms", type=float, default=50.0, help="how often the UI thread is pinged")
    p.add_argument("--off-air", type=float, default=5.0, help="seconds a cut station stays off the air")
    p.add_argument("--max-wait", type=float, default=12.0,
                   help="a fault comes 2 s to this many seconds after the sound came back")
    p.add_argument("--episode-timeout", type=float, default=120.0,
                   help="seconds after the station is back before an episode counts as not recovered")
    p.add_argument("--build-dir", default=os.path.join(REPO, "build", "bench"),
                   help="Release build folder; configured and built when needed")
    p.add_argument("--no-build", action="store_true", help="use the build folder as it is")
    p.add_argument("--display", help="X display to start Xvfb on (default: the first free from :150)")
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--results", help="also write the results (Markdown) to this file")
    return p.parse_args()


class Stamped:
    """Lines of a pipe with the monotonic time each arrived."""

    def __init__(self, stream, echo=None):
        self.lines = []  # (time, text)
        self.lock = threading.Lock()
        self.changed = threading.Condition(self.lock)
        self.echo = echo
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            line = raw.decode("utf-8", "replace").rstrip("\n")
            with self.lock:
                self.lines.append((time.monotonic(), line))
                self.changed.notify_all()
            if self.echo:
                self.echo.write(line + "\n")
                self.echo.flush()

    def since(self, t0, prefix=None):
        with self.lock:
            return [(t, l) for t, l in self.lines if t >= t0 and (prefix is None or l.startswith(prefix))]

    def wait_for(self, t0, prefix, timeout):
        deadline = time.monotonic() + timeout
        with self.lock:
            while True:
                for t, l in self.lines:
                    if t >= t0 and l.startswith(prefix):
                        return t, l
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.changed.wait(min(left, 0.5))


def http_json(url, timeout=1.0):
    with urllib.request.urlopen(url, timeout=timeout) as r:
        return json.loads(r.read().decode("utf-8", "replace"))


def mounts(icecast):
    """{mount: listeners} of the mounts on air; None when Icecast does not answer."""
    try:
        doc = http_json(icecast + "/status-json.xsl")
    except Exception:
        return None
    sources = doc.get("icestats", {}).get("source", [])
    if isinstance(sources, dict):
        sources = [sources]
    out = {}
    for s in sources:
        url = s.get("listenurl", "")
        if "/" in url.split("//", 1)[-1]:
            out["/" + url.split("//", 1)[-1].split("/", 1)[1]] = int(s.get("listeners", 0) or 0)
    return out


def proc_sample(pid):
    with open(f"/proc/{pid}/status") as f:
        status = f.read()
    threads = int(re.search(r"^Threads:\s+(\d+)", status, re.M).group(1))
    rss_kb = int(re.search(r"^VmRSS:\s+(\d+)", status, re.M).group(1))
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    return {"threads": threads, "fds": fds, "rss_mb": rss_kb / 1024.0}


def children_named(ppid, name):
    out = subprocess.run(["ps", "--ppid", str(ppid), "-o", "pid=,comm="], capture_output=True, text=True).stdout
    return [int(l.split()[0]) for l in out.splitlines() if l.split()[1:] == [name]]


class Campaign:
    def __init__(self, args):
        self.args = args
        self.rng = random.Random(args.seed)
        self.procs = []  # started here, stopped in reverse order
        self.work = tempfile.mkdtemp(prefix="tamsel-stream-abuse-")
        self.episodes = []

    # ---- set-up ---------------------------------------------------------------------------
    def start(self, name, cmd, **kw):
        proc = subprocess.Popen(cmd, **kw)
        self.procs.append((name, proc))
        return proc

    def build(self):
        if self.args.no_build:
            return
        b = self.args.build_dir
        subprocess.run(["cmake", "-S", REPO, "-B", b, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                        "-DTAMSEL_BUILD_TESTS=OFF", "-DTAMSEL_BUILD_BENCH=OFF"], check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", b, "--target", "tamsel_fm", "tamsel-network", "--parallel", "2"],
                       check=True, stdout=subprocess.DEVNULL)

    def start_network(self):
        err = open(os.path.join(self.work, "network.err"), "w")
        self.network = self.start("network", [os.path.join(REPO, "network", "start"), "--build-dir",
                                              self.args.build_dir, "--api-port", "0", "--stream-port", "0",
                                              "--icecast-port", "0", "--source-restart-delay",
                                              str(self.args.off_air), "--fault-injection", "--stream-front"],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.network_out = Stamped(self.network.stdout)
        self.network_err = Stamped(self.network.stderr, echo=err)
        for _ in range(1800):
            lines = [l for _, l in self.network_out.since(0)]
            api = [l.split(" ", 1)[1] for l in lines if l.startswith("API ")]
            stream = [l.split(" ", 1)[1] for l in lines if l.startswith("STREAM ")]
            if api and stream:
                break
            if self.network.poll() is not None:
                raise SystemExit("the local network did not start; see " + err.name)
            time.sleep(0.1)
        else:
            raise SystemExit("the local network did not answer")
        self.api, self.stream = api[0], stream[0]
        for _ in range(100):  # the lines on standard error may come a moment later
            text = "\n".join(l for _, l in self.network_err.since(0))
            ice = re.search(r"Icecast (http://127\.0\.0\.1:\d+) \(mounts", text)
            rundir = re.search(r"runtime folder (\S+)", text)
            if ice and rundir:
                break
            time.sleep(0.1)
        else:
            raise SystemExit("the local network did not say where Icecast is; see " + err.name)
        self.icecast, rundir = ice.group(1), rundir.group(1)
        with open(os.path.join(rundir, "icecast-admin")) as f:
            user, password = f.read().split("\n")[:2]
        self.admin = f"{user}:{password}"

    def icecast_pid(self):
        pids = children_named(self.network.pid, "icecast2")
        return pids[0] if pids else None

    def start_display(self):
        display = self.args.display
        if not display:
            for n in range(150, 251):
                if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
                    display = f":{n}"
                    break
        self.start("Xvfb", ["Xvfb", display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        env = dict(os.environ, DISPLAY=display)
        for _ in range(100):
            if subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        bus = subprocess.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                             capture_output=True, text=True, check=True).stdout.split()
        self.bus_pid = int(bus[1])
        # A sound server of our own with one null sink, paced like a sound card.
        pulse_dir = os.path.join(self.work, "pulse")
        os.makedirs(pulse_dir, mode=0o700)
        socket = os.path.join(pulse_dir, "native")
        env.update(XDG_RUNTIME_DIR=self.work, PULSE_RUNTIME_PATH=pulse_dir, PULSE_SERVER="unix:" + socket,
                   PULSE_STATE_PATH=os.path.join(self.work, "pulse-state"))
        self.start("pulseaudio", ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                  "--disallow-exit", f"--load=module-native-protocol-unix auth-anonymous=1 socket={socket}",
                                  "--load=module-null-sink sink_name=campaign rate=44100"],
                   env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.work, "pulse.log"), "w"))
        for _ in range(100):
            if subprocess.run(["pactl", "info"], env=env, capture_output=True).returncode == 0:
                break
            time.sleep(0.1)
        else:
            raise SystemExit("PulseAudio did not start; see " + os.path.join(self.work, "pulse.log"))
        subprocess.run(["pactl", "set-default-sink", "campaign"], env=env, check=True)
        self.env = dict(env, DBUS_SESSION_BUS_ADDRESS=bus[0], TAMSEL_API_BASE=self.api,
                        TAMSEL_STREAM_BASE=self.stream)

    def start_app(self):
        log = open(os.path.join(self.work, "app.log"), "w")
        self.log_path = log.name
        self.app = self.start("tamsel_fm", [os.path.join(self.args.build_dir, "host", "tamsel_fm")],
                              env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.app_log = Stamped(self.app.stderr, echo=log)
        window = ""
        for _ in range(60):
            window = subprocess.run(["xdotool", "search", "--name", "^tamsel_fm$"], env=self.env,
                                    capture_output=True, text=True).stdout.split()
            if window:
                window = window[0]
                break
            time.sleep(0.5)
        if not window:
            raise SystemExit("the program's window did not show")
        time.sleep(8)  # stations and statuses load
        subprocess.run(["xdotool", "windowfocus", "--sync", window], env=self.env, capture_output=True)
        # The mini player's play button under the radio tab's header (1280 x 720 window).
        for _ in range(3):
            subprocess.run(["xdotool", "mousemove", "--window", window, "1183", "94", "click", "1"], env=self.env)
            for _ in range(50):
                if self.playing_mount():
                    if self.app_log.since(0, "audio output error"):
                        raise SystemExit("the program found no sound output; see " + self.log_path)
                    return
                time.sleep(0.2)
        raise SystemExit("the program did not start playing; see " + self.log_path)

    # ---- the UI thread's ping --------------------------------------------------------------
    def start_ping(self):
        self.pings = []  # (monotonic time sent, seconds to the answer, position in seconds or None)
        self.pinging = True

        def run():
            cmd = ["dbus-send", "--session", "--print-reply", "--reply-timeout=5000",
                   "--dest=org.mpris.MediaPlayer2.tamselfm", "/org/mpris/MediaPlayer2",
                   "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                   "string:Position"]
            while self.pinging:
                t0 = time.monotonic()
                out = subprocess.run(cmd, env=self.env, capture_output=True, text=True).stdout
                rt = time.monotonic() - t0
                m = re.search(r"int64 (-?\d+)", out)
                self.pings.append((t0, rt, int(m.group(1)) / 1e6 if m else None))
                time.sleep(max(0.0, self.args.ping_ms / 1000.0 - (time.monotonic() - t0)))

        threading.Thread(target=run, daemon=True).start()

    def worst_ping(self, t_from, t_to):
        xs = [p[1] for p in self.pings if t_from <= p[0] <= t_to]
        return max(xs) if xs else None

    def positions(self, t_from):
        """(time the answer was read about, position) of the pings from t_from on."""
        return [(t + rt / 2, pos) for t, rt, pos in list(self.pings) if t >= t_from and pos is not None]

    def wait_sound(self, t_from, timeout, steady=2.0):
        """The first moment from t_from on that the position moves on and keeps moving at every
        ping for `steady` seconds, or None."""
        deadline = time.monotonic() + timeout
        while True:
            ps = self.positions(t_from)
            start = None
            for i in range(1, len(ps)):
                if ps[i][1] > ps[i - 1][1]:
                    start = ps[i - 1][0] if start is None else start
                    if ps[i][0] - start >= steady:
                        return start
                else:
                    start = None
            if time.monotonic() > deadline:
                return None
            time.sleep(0.2)

    def behind_live(self):
        """Seconds behind live now, from the relay's stamp of the open connection of the mount and
        the program's position; None when either is missing."""
        try:
            doc = http_json(self.stream + "/_test/stream-connections")
        except Exception:
            return None
        open_ = [c for c in doc["connections"] if c["mount"] == self.mount and c["open"] and c["liveStart"]]
        ps = self.positions(time.monotonic() - 1.0)
        if not open_ or not ps:
            return None
        c = open_[-1]
        t, pos = ps[-1]
        return t - (c["liveStart"] + pos + c["noiseBytes"] / c["bytesPerSecond"])

    def behind_live_at(self, t_at):
        """The median of three readings from t_at on, half a second apart."""
        time.sleep(max(0.0, t_at - time.monotonic()))
        xs = []
        for _ in range(3):
            v = self.behind_live()
            if v is not None:
                xs.append(v)
            time.sleep(0.5)
        return statistics.median(xs) if xs else None

    def playing_mount(self):
        m = mounts(self.icecast) or {}
        listened = [k for k, v in m.items() if v > 0]
        if listened:
            self.mount = listened[0]
        return listened[0] if listened else None

    def stop(self):
        for name, proc in reversed(self.procs):
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        if getattr(self, "bus_pid", None):
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass

    # ---- episodes -------------------------------------------------------------------------
    def wait_on_air(self, t_from, timeout=60.0):
        """The time the mount is on air again (polled every 0.1 s), or None."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            m = mounts(self.icecast)
            if m is not None and self.mount in m:
                return time.monotonic()
            time.sleep(0.1)
        return None

    def wait_listener(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            m = mounts(self.icecast) or {}
            if m.get(self.mount, 0) > 0:
                return time.monotonic()
            time.sleep(0.1)
        return None

    def episode(self, kind, index):
        time.sleep(self.rng.uniform(2.0, max(2.0, self.args.max_wait)))
        t_fault = time.monotonic()
        if kind == "cut":
            urllib.request.urlopen(self._admin_request(f"/admin/killsource?mount={self.mount}"), timeout=5).read()
            # Off the air first (the mount goes), then on air again after the off-air time.
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and self.mount in (mounts(self.icecast) or {self.mount: 0}):
                time.sleep(0.05)
            t_back = self.wait_on_air(t_fault)
        elif kind == "stall":
            pid = self.icecast_pid()
            os.kill(pid, signal.SIGSTOP)
            time.sleep(self.args.stall_seconds)
            os.kill(pid, signal.SIGCONT)
            t_back = time.monotonic()
        elif kind == "outage":
            pid = self.icecast_pid()
            os.kill(pid, signal.SIGSTOP)
            time.sleep(self.args.outage_seconds)
            os.kill(pid, signal.SIGCONT)
            t_back = time.monotonic()
        elif kind == "garbage":
            self.stream_fault({"fault": "garbage", "seconds": self.args.garbage_seconds})
            t_back = t_fault + self.args.garbage_seconds
            time.sleep(self.args.garbage_seconds)
        elif kind == "slow":
            self.stream_fault({"fault": "slow", "seconds": self.args.slow_seconds,
                               "bytesPerSecond": self.args.slow_rate})
            t_back = t_fault + self.args.slow_seconds
            time.sleep(self.args.slow_seconds)
        elif kind == "404":
            self.stream_fault({"fault": "404", "seconds": self.args.notfound_seconds})
            urllib.request.urlopen(self._admin_request(f"/admin/killsource?mount={self.mount}"), timeout=5).read()
            on_air = self.wait_on_air(t_fault)
            t_back = max(on_air, t_fault + self.args.notfound_seconds) if on_air else None
            if t_back:
                time.sleep(max(0.0, t_back - time.monotonic()))
        else:
            pid = self.icecast_pid()
            os.kill(pid, signal.SIGTERM)
            while self.icecast_pid() == pid:
                time.sleep(0.05)
            t_back = self.wait_on_air(t_fault, timeout=90)
        e = {"kind": kind, "index": index, "t_fault": t_fault, "t_back": t_back}
        if t_back is None:
            e.update(recovered=False, why="the station did not come back")
            return self.finish(e)
        # The sound after the station is back: the program's own "stream back" line after a drop
        # it logged; the position moving on again after one it bridged. A drop may still come
        # while the sound settles (a silence is reconnected after 4 s).
        got = None
        t_sound = self.wait_sound(t_back, self.args.episode_timeout)
        if self.app_log.wait_for(t_fault, "stream dropped: ", 0) is None and t_sound is not None:
            self.app_log.wait_for(t_fault, "stream dropped: ", max(0.0, t_sound + SETTLE + 2 - time.monotonic()))
        dropped = self.app_log.wait_for(t_fault, "stream dropped: ", 0)
        if dropped:
            got = self.app_log.wait_for(t_fault, "stream back: ", self.args.episode_timeout)
            t_sound = got[0] if got else None
            if got:
                e["logged_gap"] = float(re.search(r" after ([0-9.]+) s$", got[1]).group(1))
        t_listener = self.wait_listener(10)
        e["recovered"] = t_sound is not None
        e["dropped"] = dropped is not None
        if t_sound is not None:
            e["sound_after_back"] = max(0.0, t_sound - t_back)
            lag = self.behind_live_at(max(t_sound, t_back) + SETTLE)
            if lag is not None:
                e["behind_live"] = lag
        if t_listener:
            e["listener_after_back"] = t_listener - t_back
        t_end = t_sound if t_sound is not None else time.monotonic()
        attempts = [t for t, l in self.app_log.since(t_fault)
                    if t <= t_end and (l.startswith("audio _start error: ") or l.startswith("stream error: "))]
        e["attempts"] = len(attempts)
        e["spacing"] = [b - a for a, b in zip(attempts, attempts[1:])]
        # A storm: consecutive failures closer than the back-off allows (10 % and 0.2 s of slack).
        e["storm"] = any(gap < BACKOFF[min(i, len(BACKOFF) - 1)] * 0.9 - 0.2 for i, gap in enumerate(e["spacing"]))
        if t_sound is None:
            e["why"] = ("no 'stream back' line within the time-out" if dropped
                        else "the position did not move on within the time-out")
        return self.finish(e)

    def stream_fault(self, fault):
        body = json.dumps(dict(fault, mount=self.mount)).encode()
        req = urllib.request.Request(self.stream + "/_test/stream-fault", data=body,
                                     headers={"Content-Type": "application/json"})
        urllib.request.urlopen(req, timeout=5).read()

    def _admin_request(self, path):
        req = urllib.request.Request(self.icecast + path)
        req.add_header("Authorization", "Basic " + base64.b64encode(self.admin.encode()).decode())
        return req

    def finish(self, e):
        time.sleep(1.0)
        e.update(proc_sample(self.app.pid))
        worst = self.worst_ping(e["t_fault"], time.monotonic())
        if worst is not None:
            e["worst_ping"] = worst
        self.episodes.append(e)
        say(f"{e['kind']:7} #{e['index']:<3} recovered={e['recovered']} "
            f"dropped={e['dropped']} sound {e.get('sound_after_back', float('nan')):5.1f} s after back, "
            f"{e.get('behind_live', float('nan')):5.1f} s behind live, "
            f"listener {e.get('listener_after_back', float('nan')):5.1f} s, attempts {e.get('attempts', '-')}, "
            f"threads {e['threads']} fds {e['fds']} rss {e['rss_mb']:.0f} MB")
        if self.app.poll() is not None:
            raise SystemExit("the program ended during the campaign; see " + self.log_path)
        return e

    def run(self):
        self.build()
        self.start_network()
        self.start_display()
        self.start_app()
        say(f"playing {self.mount}; app log {self.log_path}")
        self.start_ping()
        time.sleep(5)
        self.baseline = proc_sample(self.app.pid)
        self.baseline_lag = self.behind_live_at(time.monotonic())
        say(f"a fresh start plays {self.baseline_lag if self.baseline_lag is not None else float('nan'):.1f} s behind live")
        a = self.args
        plan = (["cut"] * a.cuts + ["stall"] * a.stalls + ["restart"] * a.restarts + ["garbage"] * a.garbage
                + ["404"] * a.notfound + ["slow"] * a.slow + ["outage"] * a.outages)
        self.rng.shuffle(plan)
        counts = {}
        self.t_start = time.monotonic()
        for kind in plan:
            counts[kind] = counts.get(kind, 0) + 1
            self.episode(kind, counts[kind])
        self.duration = time.monotonic() - self.t_start
        self.pinging = False

    # ---- report ---------------------------------------------------------------------------
    def report(self):
        out = []
        load = open("/proc/loadavg").read().split()[:3]
        out.append(f"# Streams under abuse: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}\n")
        out.append(f"{len(self.episodes)} episodes in {self.duration / 60:.1f} min (off-air {self.args.off_air:g} s "
                   f"per cut, stalls of {self.args.stall_seconds:g} s); load average at the end {' '.join(load)}.\n")
        pings = sorted(p[1] for p in self.pings)
        base = statistics.median(pings) if pings else 0.0
        out.append(f"UI thread pings: {len(pings)}, median answer {base * 1000:.0f} ms (the stall column is the "
                   "episode's longest answer less this).\n")
        lag0 = self.baseline_lag
        out.append(f"A fresh start plays {'-' if lag0 is None else f'{lag0:.1f} s'} behind live (the stream server "
                   "sends a new listener its burst at once); the behind-live columns are read "
                   f"{SETTLE:g} s after the sound is back.\n")
        out.append("| episodes | recovered | drops logged | sound after back: median | worst | behind live: median "
                   "| worst | listener back: median | worst | attempts: median | max | storms | UI stall: median "
                   "| worst | before (issue 25) |")
        out.append("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|")
        for kind in ("cut", "stall", "restart", "garbage", "404", "slow", "outage", None):
            es = [e for e in self.episodes if kind is None or e["kind"] == kind]
            if not es:
                continue
            sound = [e["sound_after_back"] for e in es if "sound_after_back" in e]
            lis = [e["listener_after_back"] for e in es if "listener_after_back" in e]
            lag = [e["behind_live"] for e in es if "behind_live" in e]
            att = [e.get("attempts", 0) for e in es]
            stall = [max(0.0, e["worst_ping"] - base) * 1000 for e in es if "worst_ping" in e]
            f = lambda xs, g: f"{g(xs):.1f} s" if xs else "-"
            ms = lambda xs, g: f"{g(xs):.0f} ms" if xs else "-"
            out.append(f"| {kind or 'all'} ({len(es)}) | {sum(e['recovered'] for e in es)} "
                       f"| {sum(bool(e.get('dropped')) for e in es)} | {f(sound, statistics.median)} "
                       f"| {f(sound, max)} | {f(lag, statistics.median)} | {f(lag, max)} "
                       f"| {f(lis, statistics.median)} | {f(lis, max)} "
                       f"| {statistics.median(att):g} | {max(att)} | {sum(bool(e.get('storm')) for e in es)} "
                       f"| {ms(stall, statistics.median)} | {ms(stall, max)} | {BEFORE.get(kind, '')} |")
        first, last = self.episodes[0], self.episodes[-1]
        out.append("")
        out.append(f"Before the first episode: threads {self.baseline['threads']}, descriptors {self.baseline['fds']}, "
                   f"RSS {self.baseline['rss_mb']:.1f} MB.")
        for label, key, fmt in (("threads", "threads", "{:.0f}"), ("descriptors", "fds", "{:.0f}"),
                                ("RSS (MB)", "rss_mb", "{:.1f}")):
            xs = [e[key] for e in self.episodes]
            out.append(f"- {label}: first {fmt.format(first[key])}, last {fmt.format(last[key])}, "
                       f"min {fmt.format(min(xs))}, max {fmt.format(max(xs))}")
        bad = [e for e in self.episodes if not e["recovered"] or e.get("storm")]
        if bad:
            out.append("\nEpisodes to look at:")
            for e in bad:
                out.append(f"- {e['kind']} #{e['index']}: recovered={e['recovered']} {e.get('why', '')} "
                           f"spacing {[round(s, 1) for s in e.get('spacing', [])]}")
        text = "\n".join(out) + "\n"
        print(text)
        if self.args.results:
            os.makedirs(os.path.dirname(os.path.abspath(self.args.results)), exist_ok=True)
            with open(self.args.results, "w") as f:
                f.write(text)
            with open(os.path.splitext(self.args.results)[0] + ".json", "w") as f:
                json.dump({"baseline": self.baseline, "baseline_behind_live": self.baseline_lag,
                           "episodes": self.episodes}, f, indent=1)


def main():
    args = parse_args()
    c = Campaign(args)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        c.run()
        c.report()
    finally:
        c.stop()
    return 0 if all(e["recovered"] and not e.get("storm") for e in c.episodes) else 1


if __name__ == "__main__":
    sys.exit(main())
