#!/usr/bin/env bash
# Fuzzing campaigns over the readers of outside data (fuzz/).
#
#   bench/fuzz/campaign.sh [-j N] [--large] TARGET...|all SECONDS   run each target for SECONDS
#   bench/fuzz/campaign.sh [-j N] [--large] TARGET...|all -runs=N   run each target for N executions
#   bench/fuzz/campaign.sh minimise TARGET|all            shrink the committed corpus (-merge=1)
#   bench/fuzz/campaign.sh list                           the targets
#
# Configures and builds a separate clang build (build/fuzz, TAMSEL_FUZZ=ON: libFuzzer with
# AddressSanitizer and UBSan), then runs one campaign per target, N targets at a time (-j, default
# 1), each under `nice -n 19`. Each campaign starts from the committed corpus
# (fuzz/corpus/NAME) and grows a working corpus in build/fuzz/work/NAME; the committed corpus is
# never written. Findings (crash-*, leak-*, timeout-*, oom-*) go to build/fuzz/findings/NAME; keep
# each in fuzz/corpus/NAME once its reader is fixed. The table at the end gives per target the
# executions, wall-clock and CPU seconds, executions per CPU second (the rate on a free core),
# coverage (cov: covered edges, ft: features, from libFuzzer's final line), the size of the
# working corpus and the findings; it is also written to build/fuzz/summary.txt, and each target's
# log to build/fuzz/logs.
#
# --large looks for time that grows faster than the input: inputs of up to 4 MiB (the HTTP
# client's body limit) from the first run on (-len_control=0), a time-out of 5 s per input instead
# of 60, and seeds of big documents (an object of 120,000 members, a list of 12,000 objects, a text
# of 1 MB) made in the working corpus. A reader that is quadratic in a document's members takes
# half a minute on the first seed. Use it on the document readers (live_statuses, live_stations,
# live_schedule, request_list, weather_germany); their corpora stay small files.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$root/build/fuzz
jobs=1
large=0

targets_all() { sed -n 's/^tamsel_fuzz_target(\([a-z_]*\) .*/\1/p' "$root/fuzz/CMakeLists.txt"; }

usage() {
    sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

# clang 14 cannot emit the function sanitizer's prologue for coroutine clones ("Cannot represent
# a difference across sections"), so that one check of UBSan is left out.
configure_and_build() {
    local -a names=("$@")
    local launcher=()
    if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache); fi
    nice -n 19 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_C_COMPILER=clang-14 "${launcher[@]}" \
        "-DCMAKE_CXX_FLAGS=-O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
        -DTAMSEL_FUZZ=ON -DTAMSEL_BUILD_TESTS=OFF -DTAMSEL_BUILD_BENCH=OFF >"$build.configure.log" 2>&1 ||
        { cat "$build.configure.log" >&2; exit 1; }
    cmake --build "$build" -j2 --target "${names[@]/#/fuzz_}" >&2
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=0:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# One campaign; its summary line goes to standard output.
run_one() {
    local name=$1 limit=$2
    local work=$build/work/$name findings=$build/findings/$name log=$build/logs/$name.log
    mkdir -p "$work" "$findings" "$build/logs"
    local -a length
    if [[ $limit == -runs=* ]]; then length=("$limit"); else length=("-max_total_time=$limit"); fi
    local timeout=60
    if [[ $large == 1 ]]; then
        timeout=5
        length+=(-max_len=4194304 -len_control=0 -rss_limit_mb=4096)
        python3 - "$work" <<'PY'
import json, sys
work = sys.argv[1]
seeds = {
    "large-object": "{" + ",".join('"s%d":{"listeners":%d}' % (i, i % 500) for i in range(120000)) + "}",
    "large-list": json.dumps([{"id": "s%d" % i, "name": "Sender %d" % i} for i in range(12000)]),
    "large-text": json.dumps([{"id": "a", "name": "x" * (1 << 20), "message": "y" * (1 << 20)}]),
}
for name, text in seeds.items():
    with open("%s/%s" % (work, name), "w") as f:
        f.write(text)
PY
    fi
    local started=$SECONDS
    # libFuzzer ends with a non-zero status on a finding; the table reports it. The CPU time it
    # used gives the rate on a free core, which the wall-clock rate on a busy machine does not.
    # An input takes well under a millisecond; the generous time-out keeps a campaign that other
    # work starves of CPU (nice 19) from reporting that as a hang.
    /usr/bin/time -f '%U %S' -o "$log.cpu" nice -n 19 "$build/fuzz/fuzz_$name" "${length[@]}" -timeout=$timeout \
        -print_final_stats=1 -dict="$root/fuzz/json.dict" -artifact_prefix="$findings/" "$work" \
        "$root/fuzz/corpus/$name" >"$log" 2>&1 || true
    local seconds=$((SECONDS - started))
    local cpu
    cpu=$(awk '/^[0-9.]+ [0-9.]+$/ { printf "%d", $1 + $2 + 0.5 }' "$log.cpu")
    local execs cov ft
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    local found
    found=$(find "$findings" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
    cpu=${cpu:-0}
    printf '%-18s %12s %8s %8s %11s %6s %7s %7s %8s\n' "$name" "${execs:-?}" "$seconds" "$cpu" \
        "$(( ${execs:-0} / (cpu > 0 ? cpu : 1) ))" "${cov:-?}" "${ft:-?}" \
        "$(find "$work" -type f | wc -l)" "$found"
}

minimise_one() {
    local name=$1 fresh=$build/minimised/$1
    rm -rf "$fresh" && mkdir -p "$fresh"
    nice -n 19 "$build/fuzz/fuzz_$name" -merge=1 "$fresh" "$root/fuzz/corpus/$name" >"$build/logs/$name.merge.log" 2>&1
    echo "$name: $(find "$root/fuzz/corpus/$name" -type f | wc -l) inputs -> $(find "$fresh" -type f | wc -l) in $fresh"
}

[[ $# -ge 1 ]] || usage
if [[ $1 == -j ]]; then jobs=$2; shift 2; fi
if [[ $1 == --large ]]; then large=1; shift; fi
case $1 in
    list) targets_all; exit 0 ;;
    minimise)
        [[ $# -eq 2 ]] || usage
        if [[ $2 == all ]]; then mapfile -t names < <(targets_all); else names=("$2"); fi
        configure_and_build "${names[@]}"
        mkdir -p "$build/logs"
        for n in "${names[@]}"; do minimise_one "$n"; done
        exit 0 ;;
esac
[[ $# -ge 2 ]] || usage
limit=${!#}
if [[ $1 == all ]]; then mapfile -t names < <(targets_all); else names=("${@:1:$#-1}"); fi
[[ $limit =~ ^[0-9]+$ || $limit =~ ^-runs=[0-9]+$ ]] || usage
configure_and_build "${names[@]}"

header=$(printf '%-18s %12s %8s %8s %11s %6s %7s %7s %8s' target executions wall-s cpu-s exec/cpu-s cov ft corpus findings)
{
    echo "campaign $(date -u +%FT%TZ), ${limit} per target, $jobs at a time$([[ $large == 1 ]] && echo ", large inputs"), load: $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "$header"
} | tee "$build/summary.txt"
export -f run_one
export build root large
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$limit" | tee -a "$build/summary.txt"
echo "logs: $build/logs, findings: $build/findings"
