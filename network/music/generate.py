#!/usr/bin/env python3
"""Generates the music of the local Tamsel FM network.

Every track of network/content/catalogue.json becomes a tagged 128 kbps MP3 (44.1 kHz, stereo) of
the catalogue's length, and every live station gets a playlist for its source client. Each station
has a style of its own (tempo, key, scale, sounds, drum pattern, effects); each track derives its
chords, bass line and melody from its id, so the same catalogue always gives the same music.

Notes and drum hits are rendered by sox into raw 16-bit mono buffers and sequenced here into one
buffer per layer; sox mixes the layers and applies the station's effects, lame encodes. Results are
cached: a track is made again only when its catalogue entry or this script changed.

    generate.py --catalogue FILE --out DIR [--jobs N]

Writes DIR/<station>/<track id>.mp3 and DIR/<station>.m3u. Needs sox and lame.
"""

import argparse
import concurrent.futures
import fcntl
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile

RATE = 44100
BYTES = 2  # signed 16-bit little endian, mono while sequencing

# Station styles. Pitches are MIDI numbers; scales are semitone steps from the key's root.
MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]
MIXOLYDIAN = [0, 2, 4, 5, 7, 9, 10]
DORIAN = [0, 2, 3, 5, 7, 9, 10]

STYLES = {
    # Bright, mid-tempo: bell-like lead, soft triangle pads, round bass, backbeat with eighth hats.
    "pop": {
        "bpm": (112, 122), "roots": [60, 62, 65, 67], "scales": [MAJOR],
        "progressions": [[0, 4, 5, 3], [5, 3, 0, 4], [0, 5, 3, 4]],
        "lead": ("sine", "pluck"), "pad": "triangle", "bass": "sine",
        "drums": {"kick": "x...x...x...x...", "snare": "....x.......x...", "hat": "x.x.x.x.x.x.x.x."},
        "bass_pattern": "x..x..x.x..x..x.", "lead_rate": 2, "pad_gain": 0.35,
        "layer_fx": {"pad": "lowpass 3000", "lead": "echo 0.8 0.5 180 0.3"},
        "mix_fx": "reverb 35 50 70",
    },
    # Fast and loud: overdriven power chords, driving square bass, busy drums, saw lead.
    "rock": {
        "bpm": (140, 156), "roots": [52, 57, 50, 55], "scales": [MINOR, MIXOLYDIAN],
        "progressions": [[0, 5, 2, 6], [0, 6, 5, 6], [0, 3, 5, 4]],
        "lead": ("sawtooth",), "pad": "square", "bass": "square", "power_chords": True,
        "drums": {"kick": "x.x...x.x.x...x.", "snare": "....x.......x...", "hat": "x.x.x.x.x.x.x.x.",
                  "crash": "x..............."},
        "bass_pattern": "x.x.x.x.x.x.x.x.", "lead_rate": 2, "pad_gain": 0.45,
        "layer_fx": {"pad": "overdrive 25 30 lowpass 4500", "lead": "overdrive 15 20 lowpass 5000"},
        "mix_fx": "compand 0.01,0.2 -60,-60,-30,-14,0,-8 -3 reverb 15",
    },
    # Oom-pah: bass on the beats alternating root and fifth, accordion-like offbeat chords,
    # a singing sine lead with a gentle tremolo.
    "schlager": {
        "bpm": (98, 108), "roots": [65, 70, 67, 62], "scales": [MAJOR],
        "progressions": [[0, 3, 4, 0], [0, 4, 0, 3], [0, 3, 0, 4]],
        "lead": ("sine", "triangle"), "pad": "square", "bass": "triangle", "oompah": True,
        "drums": {"kick": "x.......x.......", "snare": "....x.......x...", "hat": "..x...x...x...x."},
        "bass_pattern": "x...x...x...x...", "lead_rate": 1, "pad_gain": 0.22,
        "pad_pattern": "..x...x...x...x.",
        "layer_fx": {"pad": "tremolo 6 40 lowpass 2500", "lead": "tremolo 5.5 20"},
        "mix_fx": "reverb 40 50 60",
    },
    # Slow acoustic set: plucked guitar arpeggios, sine bass, soft brushes, a room full of people.
    "live": {
        "bpm": (80, 94), "roots": [57, 59, 62, 64], "scales": [DORIAN, MAJOR],
        "progressions": [[0, 5, 3, 4], [0, 2, 3, 4], [5, 3, 0, 4]],
        "lead": ("pluck",), "pad": "pluck", "bass": "sine", "arpeggio": True, "crowd": True,
        "drums": {"brush": "x.x.x.x.x.x.x.x.", "kick": "x.......x.......", "rim": "....x.......x..."},
        "bass_pattern": "x.......x.......", "lead_rate": 1, "pad_gain": 0.5,
        "layer_fx": {"lead": "echo 0.8 0.6 240 0.25"},
        "mix_fx": "reverb 70 60 100 100 20",
    },
    # Club: four to the floor, offbeat open hats and claps, sixteenth saw bass through a filter,
    # square arpeggios with echo, a phaser over the whole mix.
    "remix": {
        "bpm": (124, 130), "roots": [57, 53, 55, 60], "scales": [MINOR, DORIAN],
        "progressions": [[0, 5, 6, 4], [0, 0, 5, 6], [0, 3, 5, 4]],
        "lead": ("square",), "pad": "sawtooth", "bass": "sawtooth", "arpeggio": True,
        "drums": {"kick": "x...x...x...x...", "clap": "....x.......x...", "open": "..x...x...x...x.",
                  "hat": "x.x.x.x.x.x.x.x."},
        "bass_pattern": ".xxx.xxx.xxx.xxx", "lead_rate": 4, "pad_gain": 0.25,
        "layer_fx": {"bass": "lowpass 900", "lead": "echo 0.8 0.7 350 0.35 lowpass 4000",
                     "pad": "lowpass 1800"},
        "mix_fx": "phaser 0.8 0.74 3 0.4 0.5 -t compand 0.01,0.2 -60,-60,-30,-16,0,-9 -3",
    },
}

DRUM_SOUNDS = {
    "kick": "synth 0.22 sine 120:40 fade q 0 0.22 0.18 gain -2",
    "snare": "synth 0.16 noise synth 0.16 sine mix 190 highpass 900 fade q 0 0.16 0.14 gain -7",
    "clap": "synth 0.12 pinknoise bandpass 1500 1.2q fade q 0 0.12 0.1 gain -4",
    "hat": "synth 0.05 whitenoise highpass 7000 fade q 0 0.05 0.045 gain -14",
    "open": "synth 0.18 whitenoise highpass 6500 fade q 0 0.18 0.16 gain -15",
    "crash": "synth 0.9 whitenoise highpass 4500 fade q 0 0.9 0.85 gain -17",
    "brush": "synth 0.09 pinknoise highpass 3000 fade q 0.02 0.09 0.06 gain -22",
    "rim": "synth 0.05 square 1700 highpass 1200 fade q 0 0.05 0.045 gain -20",
}

STEPS_PER_BAR = 16


def midi_hz(note):
    return 440.0 * 2 ** ((note - 69) / 12.0)


def sox_raw(args, voices=1):
    """Runs sox with a null input of `voices` channels; returns raw 16-bit mono PCM."""
    cmd = ["sox", "-V1", "-D", "-r", str(RATE), "-c", str(voices), "-n",
           "-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed", "-t", "raw", "-"] + args
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE).stdout


def fit(buffer, samples):
    """Cuts or pads a raw buffer to exactly `samples` samples."""
    size = samples * BYTES
    return buffer[:size] if len(buffer) >= size else buffer + bytes(size - len(buffer))


class Renderer:
    """Renders and caches notes, chords and drum hits as raw mono buffers."""

    def __init__(self):
        self._cache = {}

    def _get(self, key, make):
        if key not in self._cache:
            self._cache[key] = make()
        return self._cache[key]

    def tone(self, wave, notes, seconds, samples, release=0.08):
        def make():
            synth = ["synth", f"{seconds:.4f}"]
            for note in notes:
                synth += [wave, f"{midi_hz(note):.3f}"]
            mix = ["remix", "-"] if len(notes) > 1 else []
            fade = ["fade", "q", "0.006", f"{seconds:.4f}", f"{min(release, seconds / 2):.4f}"]
            return fit(sox_raw(synth + mix + fade + ["gain", "-6"], voices=len(notes)), samples)
        return self._get(("tone", wave, tuple(notes), seconds, samples), make)

    def drums(self, hits, samples):
        def make():
            if not hits:
                return bytes(samples * BYTES)
            parts = [fit(sox_raw(DRUM_SOUNDS[h].split()), samples) for h in hits]
            return mix_buffers(parts)
        return self._get(("drums", tuple(sorted(hits)), samples), make)


def mix_buffers(parts):
    """Sums equally long raw buffers with clipping (used only for short drum hits)."""
    import array
    total = array.array("h", parts[0])
    for part in parts[1:]:
        other = array.array("h", part)
        for i, value in enumerate(other):
            total[i] = max(-32768, min(32767, total[i] + value))
    return total.tobytes()


def compose(station, track):
    """Returns the arrangement of a track: bpm, bars and per-bar layer contents."""
    style = STYLES[station]
    rng = random.Random(track["id"])
    bpm = rng.randint(*style["bpm"])
    root = rng.choice(style["roots"])
    scale = rng.choice(style["scales"])
    progression = rng.choice(style["progressions"])
    bar_seconds = 4 * 60.0 / bpm
    bars = max(4, round(track["seconds"] / bar_seconds))

    def degree(d, octave=0):
        return root + scale[d % 7] + 12 * (d // 7 + octave)

    def chord(d):
        if style.get("power_chords"):
            return [degree(d, -1), degree(d, -1) + 7, degree(d)]
        return [degree(d, -1), degree(d + 2, -1), degree(d + 4, -1)]

    # Two melodic motifs (verse and chorus), each over the four chords of the progression.
    def motif():
        steps = []
        d = rng.choice([0, 2, 4])
        for bar in range(4):
            per_bar = []
            for beat in range(style["lead_rate"] * 4):
                if rng.random() < 0.18:
                    per_bar.append(None)
                    continue
                strong = beat % style["lead_rate"] == 0
                if strong:
                    d = progression[bar] + rng.choice([0, 2, 4])
                else:
                    d += rng.choice([-2, -1, 1, 1, 2])
                d = max(-3, min(9, d))
                per_bar.append(d)
            steps.append(per_bar)
        return steps

    verse, chorus = motif(), motif()
    plan = []
    for bar in range(bars):
        section = bar // 4
        intro = bar < 2
        outro = bar >= bars - 2
        melody = None if intro or outro else (chorus if section % 3 == 2 else verse)[bar % 4]
        plan.append({
            "chord": chord(progression[bar % 4]),
            "bass_root": degree(progression[bar % 4], -2),
            "fifth": degree(progression[bar % 4] + 4, -2),
            "melody": None if melody is None else [None if m is None else degree(m) for m in melody],
            "drums": not outro or bar == bars - 2,
            "fill": section % 2 == 1 and bar % 4 == 3,
        })
    return {"bpm": bpm, "bar_seconds": bar_seconds, "plan": plan}


def render_layers(station, track, renderer, workdir):
    """Writes one raw file per layer; returns their paths with mix volumes."""
    style = STYLES[station]
    song = compose(station, track)
    step_samples = round(song["bar_seconds"] * RATE / STEPS_PER_BAR)
    step_seconds = step_samples / RATE
    layers = {"drums": [], "bass": [], "pad": [], "lead": []}
    silence_step = bytes(step_samples * BYTES)
    for plan in song["plan"]:
        # Drums: one buffer per step holding every hit of that step.
        for s in range(STEPS_PER_BAR):
            hits = [name for name, pattern in style["drums"].items()
                    if plan["drums"] and pattern[s] == "x"]
            if plan["fill"] and s >= 12 and "snare" in style["drums"]:
                hits = sorted(set(hits) | {"snare"})
            layers["drums"].append(renderer.drums(hits, step_samples))
        # Bass.
        for s in range(STEPS_PER_BAR):
            if style["bass_pattern"][s] != "x":
                layers["bass"].append(silence_step)
                continue
            note = plan["bass_root"]
            if style.get("oompah") and s in (4, 12):
                note = plan["fifth"]
            length = 2 if style["bass_pattern"].count("x") > 6 else 4
            length = min(length, STEPS_PER_BAR - s)
            layers["bass"].append(renderer.tone(style["bass"], [note], step_seconds * length,
                                                step_samples, release=0.04))
        # Pad or arpeggio.
        if style.get("arpeggio"):
            notes = plan["chord"] + [plan["chord"][1] + 12]
            for s in range(STEPS_PER_BAR):
                if s % 2:
                    layers["pad"].append(silence_step)
                else:
                    n = notes[(s // 2) % len(notes)]
                    layers["pad"].append(renderer.tone(style["pad"], [n], step_seconds * 2,
                                                       step_samples * 2)[: step_samples * BYTES])
        elif style.get("pad_pattern"):
            for s in range(STEPS_PER_BAR):
                if style["pad_pattern"][s] == "x":
                    layers["pad"].append(renderer.tone(style["pad"], plan["chord"], step_seconds,
                                                       step_samples, release=0.03))
                else:
                    layers["pad"].append(silence_step)
        else:
            layers["pad"].append(renderer.tone(style["pad"], plan["chord"],
                                               step_seconds * STEPS_PER_BAR,
                                               step_samples * STEPS_PER_BAR, release=0.3))
        # Lead.
        melody = plan["melody"]
        per_note = STEPS_PER_BAR // (style["lead_rate"] * 4)
        for i in range(style["lead_rate"] * 4):
            note = None if melody is None else melody[i]
            if note is None:
                layers["lead"].append(bytes(step_samples * per_note * BYTES))
            else:
                wave = style["lead"][i % len(style["lead"])]
                layers["lead"].append(renderer.tone(wave, [note], step_seconds * per_note,
                                                    step_samples * per_note, release=0.06))
    volumes = {"drums": 0.9, "bass": 0.7, "pad": style["pad_gain"], "lead": 0.45}
    files = []
    for name, chunks in layers.items():
        path = os.path.join(workdir, name + ".raw")
        with open(path, "wb") as f:
            f.write(b"".join(chunks))
        files.append((path, volumes[name], style["layer_fx"].get(name, "")))
    if style.get("crowd"):
        seconds = len(song["plan"]) * step_samples * STEPS_PER_BAR / RATE
        crowd = os.path.join(workdir, "crowd.raw")
        # Murmur of the room, with applause at the start and at the end.
        subprocess.run(
            ["sox", "-V1", "-D", "-r", str(RATE), "-c", "1", "-n", "-r", str(RATE), "-c", "1",
             "-b", "16", "-e", "signed", "-t", "raw", crowd,
             "synth", f"{seconds:.3f}", "brownnoise", "lowpass", "700", "tremolo", "0.3", "40",
             "gain", "-26"], check=True)
        applause = os.path.join(workdir, "applause.raw")
        subprocess.run(
            ["sox", "-V1", "-D", "-r", str(RATE), "-c", "1", "-n", "-r", str(RATE), "-c", "1",
             "-b", "16", "-e", "signed", "-t", "raw", applause,
             "synth", f"{seconds:.3f}", "pinknoise", "tremolo", "13", "70", "highpass", "500",
             "fade", "q", "0.3", f"{seconds:.3f}", "3", "trim", "0", f"{seconds:.3f}",
             "gain", "-20"], check=True)
        files.append((crowd, 1.0, ""))
        files.append((applause, 1.0, f"trim 0 4 pad 0 {max(0.0, seconds - 8):.3f} fade q 0 {seconds:.3f} 4"))
    return files


def id3v24(track):
    """An ID3v2.4 tag with UTF-8 title, artist and album frames."""
    def syncsafe(n):
        return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])

    frames = b""
    for frame_id, text in (("TIT2", track["title"]), ("TPE1", track["artist"]),
                           ("TALB", track.get("album", "")), ("TPUB", "Tamsel FM")):
        if not text:
            continue
        body = b"\x03" + text.encode("utf-8")
        frames += frame_id.encode("ascii") + syncsafe(len(body)) + b"\x00\x00" + body
    return b"ID3\x04\x00\x00" + syncsafe(len(frames)) + frames


def make_track(station, track, out_path, scratch):
    renderer = Renderer()
    with tempfile.TemporaryDirectory(prefix="track-", dir=scratch) as workdir:
        layers = render_layers(station, track, renderer, workdir)
        raw_in = ["-t", "raw", "-r", str(RATE), "-c", "1", "-b", "16", "-e", "signed"]
        mix = ["sox", "-V1", "-m"]
        for path, volume, fx in layers:
            if fx:
                processed = path + ".fx.raw"
                subprocess.run(["sox", "-V1", "-D"] + raw_in + [path] + raw_in + [processed]
                               + fx.split(), check=True)
                path = processed
            mix += ["-v", f"{volume:.2f}"] + raw_in + [path]
        seconds = track["seconds"]
        wav = os.path.join(workdir, "mix.wav")
        mix += ["-r", str(RATE), "-c", "2", "-b", "16", wav, "remix", "1", "1"]
        mix += STYLES[station]["mix_fx"].split()
        mix += ["trim", "0", str(seconds), "fade", "q", "0.5", str(seconds), "2.5",
                "gain", "-n", "-1.5"]
        subprocess.run(mix, check=True)
        mp3 = os.path.join(workdir, "track.mp3")
        subprocess.run(["lame", "--quiet", "-t", "--preset", "cbr", "128", "-m", "j",
                        "--resample", "44.1", wav, mp3], check=True)
        tmp = out_path + ".part"
        with open(tmp, "wb") as f:
            f.write(id3v24(track))
            with open(mp3, "rb") as m:
                shutil.copyfileobj(m, f)
        os.replace(tmp, out_path)


def cache_key(station, track):
    with open(os.path.abspath(__file__), "rb") as f:
        source = f.read()
    blob = source + json.dumps([station, track], sort_keys=True).encode()
    return hashlib.sha256(blob).hexdigest()


def main():
    parser = argparse.ArgumentParser(description="Generates the local network's music.")
    parser.add_argument("--catalogue", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--jobs", type=int, default=min(2, os.cpu_count() or 1))
    args = parser.parse_args()
    for tool in ("sox", "lame"):
        if shutil.which(tool) is None:
            sys.exit(f"generate.py: '{tool}' is missing (Debian packages sox, libsox-fmt-mp3, lame)")

    with open(args.catalogue, encoding="utf-8") as f:
        catalogue = json.load(f)
    os.makedirs(args.out, exist_ok=True)
    # Several test processes may start the network at once: one generates, the others wait.
    with open(os.path.join(args.out, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        work = []
        for station in catalogue["stations"]:
            sid = station["id"]
            if sid not in STYLES:
                continue
            os.makedirs(os.path.join(args.out, sid), exist_ok=True)
            for track in station["tracks"]:
                path = os.path.join(args.out, sid, track["id"] + ".mp3")
                key = cache_key(sid, track)
                key_path = path + ".key"
                try:
                    with open(key_path) as f:
                        fresh = f.read().strip() == key and os.path.exists(path)
                except OSError:
                    fresh = False
                if not fresh:
                    work.append((sid, track, path, key_path, key))
        # Scratch space inside the cache, so an interrupted run leaves nothing elsewhere.
        scratch = os.path.join(args.out, ".work")
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
        if work:
            print(f"Generating {len(work)} tracks ...", file=sys.stderr, flush=True)
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            futures = {pool.submit(make_track, sid, track, path, scratch): (path, key_path, key)
                       for sid, track, path, key_path, key in work}
            for future in concurrent.futures.as_completed(futures):
                future.result()
                path, key_path, key = futures[future]
                with open(key_path, "w") as f:
                    f.write(key + "\n")
        shutil.rmtree(scratch, ignore_errors=True)
        for station in catalogue["stations"]:
            sid = station["id"]
            if sid not in STYLES:
                continue
            playlist = os.path.join(args.out, sid + ".m3u")
            lines = [os.path.join(os.path.abspath(args.out), sid, t["id"] + ".mp3")
                     for t in station["tracks"]]
            tmp = playlist + ".part"
            with open(tmp, "w", encoding="utf-8") as f:
                f.write("\n".join(lines) + "\n")
            os.replace(tmp, playlist)


if __name__ == "__main__":
    main()
