#!/usr/bin/env bash
# A fax-log refresh of 100,000 records from the stand-in service into the real table
# against a refresh of 10,000, by Google Benchmark in one run (bench/fax_log_bench.cpp).
# Prints the ratio of the medians; the goal is 12 at most, that is, linear. Beside it,
# the medians and ratio of the refresh's request alone through the same transport,
# without controller or window, to tell the request's cost from the rows' and table's.
#
#   bench/fax_log.sh BUILD_DIR [REPETITIONS]
#
# BUILD_DIR was configured with -DQUILLORA_BUILD_BENCH=ON and has the target
# fax_log_bench built; this script builds nothing. The window is offscreen unless
# QT_QPA_PLATFORM says otherwise.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [REPETITIONS]}
repetitions=${2:-5}
bench=$build/bench/fax_log_bench
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
bench_require "$bench" python3

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QUILLORA_SOURCE_DIR=$root
# Qt WebEngine, which the window loads for its pay area, refuses root with its sandbox on.
if ((EUID == 0)); then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

# Both sizes in one process, each repeated; a median per size and kind.
"$bench" --benchmark_repetitions="$repetitions" --benchmark_min_time=1 \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$bench_work/result.json" --benchmark_out_format=json \
    >"$bench_work/bench.out" 2>"$bench_work/bench.err" || {
    cat "$bench_work/bench.err" >&2
    exit 1
}

python3 - "$bench_work/result.json" <<'PY'
import json
import sys

medians = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("error_occurred"):
        sys.exit("%s: %s" % (b["name"], b.get("error_message")))
    if b.get("aggregate_name") == "median":
        kind, count = b["run_name"].split("/")[:2]
        medians[(kind, int(count))] = b["real_time"]
for kind in ("BM_FaxLogRefresh", "BM_FaxLogFetch"):
    for count in (10000, 100000):
        print("%-17s %6d records: %8.1f ms (median)" % (kind, count, medians[(kind, count)]))
fetch = medians[("BM_FaxLogFetch", 100000)] / medians[("BM_FaxLogFetch", 10000)]
print("request alone, 100,000 / 10,000 records: %.2f" % fetch)
ratio = medians[("BM_FaxLogRefresh", 100000)] / medians[("BM_FaxLogRefresh", 10000)]
print("fax-log refresh ratio, 100,000 / 10,000 records: %.2f (goal: at most 12)" % ratio)
PY
