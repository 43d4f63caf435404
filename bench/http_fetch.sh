#!/usr/bin/env bash
# 500 service requests one after the other, each on a new connection, by three clients
# against one loopback server, run alternated (quillora libcurl raw, quillora libcurl
# raw, ...):
#   quillora  fetchServiceReply, as the program makes its synchronous requests
#   libcurl   the same GETs by libcurl in one process, one easy handle that may not
#             reuse its connection (CURLOPT_FORBID_REUSE)
#   raw       the same request bytes over bare sockets: the limit
# Each client times its own 500 GETs (process start-up left out). Goals: Quillora at
# most 1.2 times the raw client and at most 0.9 times libcurl.
#
#   bench/http_fetch.sh BUILD_DIR [COUNT] [ROUNDS]
#
# BUILD_DIR is the bench preset's build (cmake --preset bench && cmake --build --preset
# bench); this script builds nothing.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [COUNT] [ROUNDS]}
count=${2:-500}
rounds=${3:-30}
tools=$build/bench
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
bench_require "$tools/http_bench_fetch" "$tools/http_bench_curl" "$tools/http_bench_raw" \
    "$tools/http_bench_server"

bench_start_server "$tools/http_bench_server" --address 127.0.0.1
# A credit request as the client sends it; each GET numbered, so that no two are alike.
prefix="http://$bench_address:$bench_port/mobile/getCredits.asp?Ver=1.0b&userID=bench%40quillora.test&lpass=bench&n="

bench_alternate "$rounds" \
    "quillora=$tools/http_bench_fetch '$prefix' $count" \
    "libcurl=$tools/http_bench_curl '$prefix' $count" \
    "raw=$tools/http_bench_raw '$prefix' $count"

for client in quillora libcurl raw; do
    bench_figure "$client: microseconds a GET" "figure['$client'] / $count * 1e6"
done
bench_figure "$count GETs, quillora / raw sockets" "figure['quillora'] / figure['raw']" "<= 1.2"
bench_figure "$count GETs, quillora / libcurl" "figure['quillora'] / figure['libcurl']" "<= 0.9"
bench_finish
