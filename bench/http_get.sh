#!/usr/bin/env bash
# One GET of a 1, 10 and 100 MiB body, by Quillora's fetchServiceReply and by libcurl
# (the body collected as a string in both), from one loopback server that sends it from
# memory, run alternated. Per size: the time (each client times its own GET) and the
# peak memory (the process's ru_maxrss). Goals per size: time at most 1.3 times
# libcurl's; peak memory at most 1.25 times the body.
#
# Peak memory counts what the GET adds: the peak of the process that fetched the body
# less the peak of the same program fetching a 13-byte reply in the same round. A whole
# process's peak also holds the program's code and libraries (a few MiB), which would
# decide the figure at 1 MiB and tell nothing about the reader.
#
#   bench/http_get.sh BUILD_DIR [ROUNDS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [ROUNDS]}
rounds=${2:-10}
tools=$build/bench
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
bench_require "$tools/http_bench_fetch" "$tools/http_bench_curl" "$tools/http_bench_server"

sizes=(1 10 100)
serve=()
for mib in "${sizes[@]}"; do
    serve+=(--body "/get/$mib" $((mib * 1024 * 1024)))
done
bench_start_server "$tools/http_bench_server" --address 127.0.0.1 "${serve[@]}"
base="http://$bench_address:$bench_port"

commands=(
    "quillora-0=$tools/http_bench_fetch '$base/mobile/getCredits.asp?n=' 1 13"
    "libcurl-0=$tools/http_bench_curl '$base/mobile/getCredits.asp?n=' 1 13"
)
for mib in "${sizes[@]}"; do
    bytes=$((mib * 1024 * 1024))
    commands+=("quillora-$mib=$tools/http_bench_fetch '$base/get/$mib?n=' 1 $bytes"
               "libcurl-$mib=$tools/http_bench_curl '$base/get/$mib?n=' 1 $bytes")
done
bench_alternate "$rounds" "${commands[@]}"

for mib in "${sizes[@]}"; do
    for client in quillora libcurl; do
        bench_figure "$mib MiB, $client: milliseconds" "figure['$client-$mib'] * 1e3"
        bench_figure "$mib MiB, $client: peak memory added / body" \
            "(rss['$client-$mib'] - rss['$client-0']) / ($mib * MiB)"
    done
done
for mib in "${sizes[@]}"; do
    bench_figure "$mib MiB GET, time quillora / libcurl" \
        "figure['quillora-$mib'] / figure['libcurl-$mib']" "<= 1.3"
    bench_figure "$mib MiB GET, quillora's peak memory added / body" \
        "(rss['quillora-$mib'] - rss['quillora-0']) / ($mib * MiB)" "<= 1.25"
done
bench_finish
