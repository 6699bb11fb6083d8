#!/usr/bin/env bash
# Builds the audio start-up benchmark (release build) and runs it. Arguments go to the benchmark:
#   bench/audio/startup_latency.sh                        # local test stream, 10 starts, 5-minute play
#   bench/audio/startup_latency.sh --url http://127.0.0.1:8412/rock.mp3   # e.g. the local network's Icecast
#   bench/audio/startup_latency.sh --runs 20 --play-seconds 0
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${TAMSEL_BENCH_BUILD:-build/bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMSEL_BUILD_TESTS=OFF -DTAMSEL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target audio_startup_bench --parallel 2 >/dev/null
exec "$build/bench/audio/audio_startup_bench" "$@"
