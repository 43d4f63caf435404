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
for tool in "$upload_tool" "$sink_tool"; do
    [[ -x $tool ]] || { echo "missing $tool: build it first" >&2; exit 2; }
done
for command in curl hyperfine python3; do
    command -v "$command" >/dev/null || { echo "missing $command" >&2; exit 2; }
done

work=$(mktemp -d)
sink_pid=
cleanup() {
    [[ -n $sink_pid ]] && kill "$sink_pid" 2>/dev/null && wait "$sink_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

file=$work/upload.bin
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$file"

"$sink_tool" --address 127.0.0.1 >"$work/sink.out" 2>"$work/sink.err" &
sink_pid=$!
for _ in $(seq 100); do
    grep -q '^listening ' "$work/sink.out" 2>/dev/null && break
    sleep 0.05
done
read -r _ address port <"$work/sink.out"
[[ -n $port ]] || { echo "the sink server did not start" >&2; exit 1; }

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
