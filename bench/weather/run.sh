#!/usr/bin/env bash
# Runs weather_bench against the local network: Bayern's screen (ten requests at once), Bremen's
# (two), and the Germany map's repaint at 1280 x 720 with and without its cached layers.
# Needs a display (DISPLAY, e.g. a private Xvfb) and a build with TAMSEL_BUILD_BENCH=ON.
#
#   bench/weather/run.sh [BUILD_DIR]      # default build/bench
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/bench}
cmake --build "$build" --target weather_bench tamsel-network --parallel 2 >/dev/null

work=$(mktemp -d -t tamsel-weather-bench.XXXXXX)
network/start --build-dir "$build" --api-port 0 --stream-port 0 --icecast-port 0 >"$work/network.log" 2>"$work/network.err" &
net=$!
trap 'kill -TERM $net 2>/dev/null || true; wait $net 2>/dev/null || true; rm -rf "$work"' EXIT INT TERM
for _ in $(seq 1 900); do grep -q '^STREAM' "$work/network.log" && break; sleep 0.2; done
export TAMSEL_API_BASE=$(awk '/^API/ {print $2}' "$work/network.log")

"$build/bench/weather/weather_bench" state Bayern --runs 20
"$build/bench/weather/weather_bench" state Bremen --runs 20
"$build/bench/weather/weather_bench" germany --runs 300
