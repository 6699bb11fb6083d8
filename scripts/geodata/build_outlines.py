#!/usr/bin/env python3
"""Builds the compiled-in outlines of the sixteen German states and the coarse Germany ring.

Input: data/geodata/de_states_vg2500.geojson and de_country_vg2500.geojson (BKG VG2500, see
data/geodata/NOTICE). Output: src/weather/germany_outlines.cpp.

How the outlines are made, so that neighbouring states still share their borders exactly:
1. Each state keeps only the largest part of its area (the mainland; Sylt is joined to it by the
   dam in the data) and only its outer ring: islands, exclaves and holes are dropped, so the rings
   of Niedersachsen and Brandenburg cover Bremen and Berlin.
2. The rings are cut into arcs at every vertex where the neighbour on the other side changes:
   where three or more areas meet, and where a state's border with a neighbour meets the national
   border or the coast.
3. Each arc is simplified once (Douglas-Peucker, distances measured with longitude shrunk by the
   cosine of 51 degrees) with the smaller tolerance of the states on its two sides; both states
   take the same simplified arc.
4. The rings are put back together from their arcs, rounded to three decimals and written
   clockwise (longitude to the right, latitude up), closed by repeating the first point.
Each state's tolerance is tuned until its point count comes close to its target. Each state's box
is its ring's extent with 8 % of that extent added on every side; a value within 0.01 of the
reference box is kept as the reference gives it.

The coarse Germany ring is the largest part of the national territory, simplified on its own to
about 129 points at two decimals, starting at its northernmost point.

Usage: build_outlines.py [--check]   (--check compares with the committed file instead of writing)
Standard library only; the output is the same on every run.
"""

import json
import math
import os
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
STATES_FILE = os.path.join(ROOT, "data", "geodata", "de_states_vg2500.geojson")
COUNTRY_FILE = os.path.join(ROOT, "data", "geodata", "de_country_vg2500.geojson")
OUTPUT_FILE = os.path.join(ROOT, "src", "weather", "germany_outlines.cpp")

# name, target point count (closing point included), reference box minLat, maxLat, minLon, maxLon.
STATES = [
    ("Schleswig-Holstein", 86, 53.236, 55.178, 8.052, 11.356),
    ("Hamburg", 21, 53.378, 53.768, 9.675, 10.38),
    ("Mecklenburg-Vorpommern", 84, 52.998, 54.594, 10.291, 14.722),
    ("Niedersachsen", 84, 51.094, 54.099, 6.291, 11.995),
    ("Bremen", 18, 52.998, 53.246, 8.447, 9.033),
    ("Brandenburg", 87, 51.186, 53.732, 10.996, 15.018),
    ("Berlin", 26, 52.312, 52.702, 13.04, 13.822),
    ("Nordrhein-Westfalen", 71, 50.146, 52.701, 5.584, 9.754),
    ("Sachsen-Anhalt", 79, 50.778, 53.198, 10.359, 13.409),
    ("Thüringen", 80, 50.084, 51.761, 9.65, 12.889),
    ("Sachsen", 69, 50.061, 51.792, 11.626, 15.291),
    ("Hessen", 71, 49.224, 51.837, 7.589, 10.433),
    ("Rheinland-Pfalz", 73, 48.811, 51.101, 5.905, 8.702),
    ("Saarland", 32, 49.071, 49.685, 6.271, 7.494),
    ("Baden-Württemberg", 76, 47.357, 49.966, 7.287, 10.743),
    ("Bayern", 89, 47.007, 50.817, 8.608, 14.223),
]
GERMANY_TARGET = 129
X_SCALE = math.cos(math.radians(51.0))
BOX_MARGIN = 0.08
KEEP_REFERENCE_WITHIN = 0.01 + 1e-9


def signed_area(ring):
    """Shoelace area of an open ring of (lon, lat) points: positive when counter-clockwise."""
    s = 0.0
    for i in range(len(ring)):
        x1, y1 = ring[i - 1]
        x2, y2 = ring[i]
        s += x1 * y2 - x2 * y1
    return s / 2.0


def open_ring(ring):
    pts = [(float(p[0]), float(p[1])) for p in ring]
    if pts[0] == pts[-1]:
        pts.pop()
    return pts


def largest_outer_ring(geometry):
    polygons = geometry["coordinates"] if geometry["type"] == "MultiPolygon" else [geometry["coordinates"]]
    rings = [open_ring(poly[0]) for poly in polygons]
    ring = max(rings, key=lambda r: abs(signed_area(r)))
    if signed_area(ring) > 0:  # the source's outer rings run counter-clockwise
        ring.reverse()
    return ring


def dp(points, tol):
    """Douglas-Peucker on an open polyline; keeps both ends."""
    if len(points) <= 2:
        return list(points)
    keep = [False] * len(points)
    keep[0] = keep[-1] = True
    stack = [(0, len(points) - 1)]
    while stack:
        a, b = stack.pop()
        if b <= a + 1:
            continue
        ax, ay = points[a][0] * X_SCALE, points[a][1]
        bx, by = points[b][0] * X_SCALE, points[b][1]
        dx, dy = bx - ax, by - ay
        length = math.hypot(dx, dy)
        best, best_i = -1.0, -1
        for i in range(a + 1, b):
            px, py = points[i][0] * X_SCALE, points[i][1]
            if length == 0:
                d = math.hypot(px - ax, py - ay)
            else:
                d = abs(dx * (ay - py) - dy * (ax - px)) / length
            if d > best:
                best, best_i = d, i
        if best > tol:
            keep[best_i] = True
            stack.append((a, best_i))
            stack.append((best_i, b))
    return [p for p, k in zip(points, keep) if k]


def dp_closed(ring, tol, start=0):
    """Simplifies a closed ring (open list) that has no fixed points, starting at index start."""
    ring = ring[start:] + ring[:start]
    sx, sy = ring[0]
    far = max(range(len(ring)), key=lambda i: math.hypot((ring[i][0] - sx) * X_SCALE, ring[i][1] - sy))
    first = dp(ring[: far + 1], tol)
    second = dp(ring[far:] + [ring[0]], tol)
    return first[:-1] + second[:-1]


class Topology:
    def __init__(self, rings):
        self.rings = rings  # name -> open clockwise ring
        edge_owners = {}
        vertex_owners = {}
        for name, ring in rings.items():
            for i in range(len(ring)):
                a, b = ring[i - 1], ring[i]
                edge_owners.setdefault(frozenset((a, b)), set()).add(name)
                vertex_owners.setdefault(a, set()).add(name)
        self.arcs = {}  # name -> list of (points, canonical key, reversed?) or a closed ring
        self.arc_sides = {}  # canonical key -> states using it
        for name, ring in rings.items():
            n = len(ring)

            def label(i):  # states on the other side of the edge ring[i] -> ring[i + 1]
                return frozenset(edge_owners[frozenset((ring[i], ring[(i + 1) % n]))] - {name})

            junctions = []
            for i in range(n):
                before, after = label(i - 1), label(i)
                touching = vertex_owners[ring[i]] - {name}
                if before != after or touching != (before | after):
                    junctions.append(i)
            pieces = []
            if not junctions:
                pieces.append(("closed", ring))
            for k, j in enumerate(junctions):
                end = junctions[(k + 1) % len(junctions)]
                if end > j:
                    pts = ring[j : end + 1]
                else:
                    pts = ring[j:] + ring[: end + 1]
                fwd, rev = tuple(pts), tuple(reversed(pts))
                key = min(fwd, rev)
                pieces.append(("arc", key, key != fwd))
                self.arc_sides.setdefault(key, set()).update(label(j) | {name})
            self.arcs[name] = pieces

    def build(self, tolerances):
        simplified = {}
        for key, sides in self.arc_sides.items():
            simplified[key] = dp(list(key), min(tolerances[s] for s in sides))
        out = {}
        for name, pieces in self.arcs.items():
            ring = []
            for piece in pieces:
                if piece[0] == "closed":
                    ring = dp_closed(piece[1], tolerances[name])
                    break
                pts = simplified[piece[1]]
                if piece[2]:
                    pts = list(reversed(pts))
                ring.extend(pts[:-1])
            out[name] = finish_ring(ring, 3)
        return out


def finish_ring(ring, decimals):
    """Rounds an open ring, drops repeated neighbours and closes it."""
    pts = []
    for lon, lat in ring:
        p = (round(lon, decimals), round(lat, decimals))
        if not pts or pts[-1] != p:
            pts.append(p)
    while len(pts) > 1 and pts[0] == pts[-1]:
        pts.pop()
    return pts + [pts[0]]


def tune_states(topology):
    targets = {s[0]: s[1] for s in STATES}
    tolerances = {name: 0.01 for name in targets}
    best, best_error = None, None
    for _ in range(120):
        rings = topology.build(tolerances)
        error = sum(abs(len(rings[n]) - targets[n]) for n in targets)
        error += 1000 * sum(1 for n in targets if not 18 <= len(rings[n]) <= 89)
        if best_error is None or error < best_error:
            best, best_error = rings, error
        if error == 0:
            break
        for n in targets:
            ratio = len(rings[n]) / targets[n]
            tolerances[n] *= ratio ** 0.8 if ratio != 1 else 1.0
    return best


def box(ring, reference):
    lats = [p[1] for p in ring]
    lons = [p[0] for p in ring]
    lat_margin = BOX_MARGIN * (max(lats) - min(lats))
    lon_margin = BOX_MARGIN * (max(lons) - min(lons))
    computed = [
        round(min(lats) - lat_margin, 3),
        round(max(lats) + lat_margin, 3),
        round(min(lons) - lon_margin, 3),
        round(max(lons) + lon_margin, 3),
    ]
    return [ref if abs(ref - c) <= KEEP_REFERENCE_WITHIN else c for c, ref in zip(computed, reference)]


def germany_ring(country):
    ring = largest_outer_ring(country["features"][0]["geometry"])
    north = max(range(len(ring)), key=lambda i: (ring[i][1], -ring[i][0]))

    def simplified(tol):
        pts = finish_ring(dp_closed(ring, tol, north), 2)
        top = max(range(len(pts) - 1), key=lambda i: (pts[i][1], -pts[i][0]))
        pts = pts[top:-1] + pts[:top]
        return pts + [pts[0]]

    lo, hi = 0.001, 0.5
    best = simplified(hi)
    for _ in range(60):
        mid = math.sqrt(lo * hi)
        pts = simplified(mid)
        if abs(len(pts) - GERMANY_TARGET) < abs(len(best) - GERMANY_TARGET):
            best = pts
        if len(pts) > GERMANY_TARGET:
            lo = mid
        elif len(pts) < GERMANY_TARGET:
            hi = mid
        else:
            break
    return best


def fmt(value, decimals):
    text = ("%." + str(decimals) + "f") % value
    return "-0" if text in ("-0.000", "-0.00") else text


def ring_lines(ring, decimals, indent):
    items = ["{%s, %s}" % (fmt(lat, decimals), fmt(lon, decimals)) for lon, lat in ring]
    lines, line = [], indent
    for item in items:
        piece = item + ", "
        if len(line) + len(piece) > 120:
            lines.append(line.rstrip())
            line = indent
        line += piece
    lines.append(line.rstrip())
    return lines


def render(states, boxes, germany):
    out = [
        "// Generated by scripts/geodata/build_outlines.py from data/geodata (BKG VG2500, see NOTICE there).",
        "// Do not edit: change the script and run it again.",
        "// clang-format off",
        '#include "weather/germany_states.h"',
        "",
        "namespace tamsel {",
        "",
        "const std::vector<BundeslandInfo> &bundeslaender() {",
        "    static const std::vector<BundeslandInfo> states{",
    ]
    for (name, *_), (min_lat, max_lat, min_lon, max_lon) in zip(STATES, boxes):
        ring = states[name]
        out.append("        {QStringLiteral(\"%s\"),  // %d points" % (name, len(ring)))
        out.append("         {")
        out.extend(ring_lines(ring, 3, "             "))
        out.append("         },")
        out.append("         %s, %s, %s, %s}," % tuple(repr(v) for v in (min_lat, max_lat, min_lon, max_lon)))
    out += ["    };", "    return states;", "}", ""]
    out.append("const std::vector<GeoPoint> &germanyOutline() {")
    out.append("    // %d points" % len(germany))
    out.append("    static const std::vector<GeoPoint> ring{")
    out.extend(ring_lines(germany, 2, "        "))
    out += ["    };", "    return ring;", "}", "", "}  // namespace tamsel", ""]
    return "\n".join(out)


def check_rings(states):
    for name, ring in states.items():
        assert ring[0] == ring[-1], name
        assert signed_area(ring[:-1]) < 0, name + " is not clockwise"


def main():
    with open(STATES_FILE, encoding="utf-8") as f:
        features = json.load(f)["features"]
    by_name = {f["properties"]["GEN"]: f for f in features}
    rings = {name: largest_outer_ring(by_name[name]["geometry"]) for name, *_ in STATES}
    states = tune_states(Topology(rings))
    check_rings(states)
    boxes = [box(states[name], ref) for name, _, *ref in STATES]
    with open(COUNTRY_FILE, encoding="utf-8") as f:
        germany = germany_ring(json.load(f))
    text = render(states, boxes, germany)
    if "--check" in sys.argv[1:]:
        with open(OUTPUT_FILE, encoding="utf-8") as f:
            if f.read() != text:
                print("%s is not what the script makes: run %s" % (OUTPUT_FILE, sys.argv[0]), file=sys.stderr)
                return 1
        return 0
    with open(OUTPUT_FILE, "w", encoding="utf-8") as f:
        f.write(text)
    counts = ", ".join("%s %d" % (name, len(states[name])) for name, *_ in STATES)
    print("%s; total %d; Germany %d" % (counts, sum(len(r) for r in states.values()), len(germany)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
