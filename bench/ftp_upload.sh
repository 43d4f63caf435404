#!/usr/bin/env bash
# A 256 MiB upload to one loopback sink by three clients, run alternated (quillora
# libcurl raw, ...): Quillora's FTP client; libcurl with the same block size; and a
# bare-socket sender with the same block size, the limit. Each client times its own
# upload from connect to disconnect. The sink counts every transfer's bytes, and the
# benchmark fails unless each upload arrived whole. Goal: Quillora's throughput at least
# 0.95 times the raw sender's.
#
#   bench/ftp_upload.sh BUILD_DIR [SIZE_MIB] [ROUNDS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [SIZE_MIB] [ROUNDS]}
size_mib=${2:-256}
rounds=${3:-15}
tools=$build/bench
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
bench_require "$tools/ftp_bench_upload" "$tools/ftp_bench_curl" "$tools/ftp_bench_raw" \
    "$tools/ftp_bench_sink"

file=$bench_work/upload.bin
bytes=$((size_mib * 1024 * 1024))
head -c "$bytes" /dev/urandom >"$file"
bench_start_server "$tools/ftp_bench_sink" --address 127.0.0.1
sink_log=$bench_server_log
login="$bench_address $bench_port bench bench $file"

bench_alternate "$rounds" \
    "quillora=$tools/ftp_bench_upload $login quillora.bin" \
    "libcurl=$tools/ftp_bench_curl $login libcurl.bin" \
    "raw=$tools/ftp_bench_raw $login raw.bin"

# Every upload, warm-up round included, must have arrived whole.
expected=$(((rounds + 1) * 3))
whole=$(grep -c " $bytes\$" "$sink_log" || true)
if [[ $(grep -c '^stored ' "$sink_log") -ne $expected || $whole -ne $expected ]]; then
    echo "the sink did not receive every byte of every upload:" >&2
    grep -v " $bytes\$" "$sink_log" >&2 || true
    exit 1
fi
echo "the sink received all $bytes bytes of each of the $expected uploads"

for client in quillora libcurl raw; do
    bench_figure "$client: MiB/s" "$size_mib / figure['$client']"
done
bench_figure "throughput quillora / libcurl" "figure['libcurl'] / figure['quillora']"
bench_figure "throughput quillora / raw sender" "figure['raw'] / figure['quillora']" ">= 0.95"
bench_finish
