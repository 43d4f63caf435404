#!/usr/bin/env bash
# Upload throughput of Quillora's FTP client against the curl command-line tool: both
# upload the same file to the same sink server on loopback, timed by hyperfine in one
# run. Prints the ratio of the client's throughput to curl's (1.0 = as fast as curl).
#
#   bench/ftp_upload.sh BUILD_DIR [SIZE_MIB] [RUNS]
#
# BUILD_DIR was configured with -DQUILLORA_BUILD_BENCH=ON and has the targets
# ftp_bench_upload and ftp_bench_sink built.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [SIZE_MIB] [RUNS]}
size_mib=${2:-256}
runs=${3:-15}
upload_tool=$build/bench/ftp_bench_upload
sink_tool=$build/bench/ftp_bench_sink
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
bench_require "$upload_tool" "$sink_tool" curl hyperfine python3
work=$bench_work

file=$work/upload.bin
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$file"

bench_start_server "$sink_tool" --address 127.0.0.1
address=$bench_address port=$bench_port

# The sink takes any account; both clients log in as the same one.
hyperfine --style basic --warmup 2 --runs "$runs" --export-json "$work/result.json" \
    -n curl "curl -sS --fail -T '$file' 'ftp://bench:bench@$address:$port/upload.bin'" \
    -n quillora "'$upload_tool' '$address' '$port' bench bench '$file' upload.bin"

python3 - "$work/result.json" "$size_mib" <<'PY'
import json
import sys

results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
size_mib = float(sys.argv[2])
curl, ours = results["curl"], results["quillora"]
for name, r in (("curl", curl), ("quillora", ours)):
    print("%-9s %8.1f MiB/s  (median %.4f s)" % (name, size_mib / r["mean"], r["median"]))
print("throughput ratio quillora/curl: %.3f (by mean), %.3f (by median)"
      % (curl["mean"] / ours["mean"], curl["median"] / ours["median"]))
PY
