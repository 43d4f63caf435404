#!/usr/bin/env bash
# Time of 500 sequential service requests through fetchServiceReply against the same 500
# GETs by the curl command-line tool, both against one loopback server, timed by hyperfine
# in one run. Prints the ratio of the client's mean time to curl's (1.0 = as fast as curl).
#
#   bench/http_fetch.sh BUILD_DIR [COUNT] [RUNS]
#
# BUILD_DIR was configured with -DQUILLORA_BUILD_BENCH=ON and has the targets
# http_bench_fetch and http_bench_server built; this script builds nothing.
#
# What makes it fair: each side is one process, started once a run, that GETs the same
# COUNT URLs one after the other, each on a new TCP connection. fetchServiceReply never
# reuses a connection; curl is asked for "Connection: close", and the server answers
# with it and closes, so curl cannot reuse one either. Both read the whole reply and
# throw it away (curl's output goes to /dev/null). Process start-up counts on both sides.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [COUNT] [RUNS]}
count=${2:-500}
runs=${3:-20}
fetch_tool=$build/bench/http_bench_fetch
server_tool=$build/bench/http_bench_server
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
bench_require "$fetch_tool" "$server_tool" curl hyperfine python3
bench_start_server "$server_tool" 127.0.0.1
address=$bench_address port=$bench_port
work=$bench_work

# A credit request as the client sends it; each GET numbered, so that no two are alike.
prefix="http://$address:$port/mobile/getCredits.asp?Ver=1.0b&userID=bench%40quillora.test&lpass=bench&n="

hyperfine -N --style basic --warmup 3 --runs "$runs" --export-json "$work/result.json" \
    -n curl "curl -sS --fail --http1.1 -H 'Connection: close' '${prefix}[1-$count]'" \
    -n quillora "'$fetch_tool' '$prefix' $count"

python3 - "$work/result.json" "$count" <<'PY'
import json
import sys

results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
count = int(sys.argv[2])
curl, ours = results["curl"], results["quillora"]
for name, r in (("curl", curl), ("quillora", ours)):
    print("%-9s %7.1f us a GET  (mean %.4f s, median %.4f s for %d GETs)"
          % (name, r["mean"] / count * 1e6, r["mean"], r["median"], count))
print("time ratio quillora/curl: %.3f (by mean), %.3f (by median); goal: at most 1.1"
      % (ours["mean"] / curl["mean"], ours["median"] / curl["median"]))
PY
