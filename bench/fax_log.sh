#!/usr/bin/env bash
# The fax log at 1,000, 10,000, 100,000 and 1,000,000 records, all sizes run alternated:
#
#   refresh  the fax-log button's refresh in the real window (offscreen unless
#            QT_QPA_PLATFORM says otherwise): request, rows, table filled and painted;
#            its time (the program times it) and the process's peak memory
#   fetch    the refresh's request alone: fetchServiceReply against libcurl fetching
#            the same reply from the same server
#
# The server is the HTTP benchmarks' loopback server answering the fax-log request with
# the reply written by fax_log_bench --write-reply, from memory, so that the client,
# not the server, sets the pace.
#
# Goals: the fetch at most 1.3 times libcurl's at every size; the refresh linear, judged
# as the time a record at each size at most 1.5 times the time a record at the size ten
# times smaller. An n log n step (a sort) grows the time a record by log(10n)/log(n),
# 1.2 at 100,000 to 1,000,000, and passes; anything quadratic grows it tenfold and
# fails; 1.5 leaves room for a log that no longer fits the caches. At 1,000 records the
# fixed costs of a refresh (a thread hand-over, a paint) weigh most, so the smaller
# sizes pass easily and the larger steps decide.
#
#   bench/fax_log.sh BUILD_DIR [ROUNDS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [ROUNDS]}
rounds=${2:-5}
tools=$build/bench
source "$(dirname "${BASH_SOURCE[0]}")/bench_lib.sh"
bench_session_bus "$@"
bench_require "$tools/fax_log_bench" "$tools/http_bench_fetch" "$tools/http_bench_curl" \
    "$tools/http_bench_server"

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
# Qt WebEngine, which the window loads for its pay area, refuses root with its sandbox on.
if ((EUID == 0)); then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
export XDG_CONFIG_HOME=$bench_work/config XDG_RUNTIME_DIR=$bench_work/runtime
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

sizes=(1000 10000 100000 1000000)
refreshes=()
fetch_paths=()
for count in "${sizes[@]}"; do
    reply=$bench_work/faxlog-$count.txt
    "$tools/fax_log_bench" --write-reply "$count" "$reply"
    bytes=$(stat -c %s "$reply")
    # One server a size for the window, which asks the real path; the fetches ask one
    # server by a path a size.
    bench_start_server "$tools/http_bench_server" --file /mobile/faxLog.asp "$reply"
    refreshes+=("refresh-$count=$tools/fax_log_bench $count $bench_address:$bench_port")
    fetch_paths+=(--file "/faxlog/$count" "$reply")
    eval "bytes_$count=$bytes"
done
bench_start_server "$tools/http_bench_server" "${fetch_paths[@]}"

# The refreshes first, apart: the largest leaves the kernel busy taking its memory back
# for a moment, which would weigh on whichever fetch came next and not on its partner.
bench_alternate "$rounds" "${refreshes[@]}"
for count in "${sizes[@]}"; do
    bytes_var=bytes_$count
    echo "-- $count records ($((${!bytes_var} / 1024)) KiB reply)"
    bench_figure "$count records, refresh: milliseconds" "figure['refresh-$count'] * 1e3"
    bench_figure "$count records, refresh: microseconds a record" \
        "figure['refresh-$count'] / $count * 1e6"
    bench_figure "$count records, refresh: peak memory, MiB" "rss['refresh-$count'] / MiB"
done
for step in 1000:10000 10000:100000 100000:1000000; do
    small=${step%:*} large=${step#*:}
    bench_figure "refresh, time a record at $large / at $small records" \
        "(figure['refresh-$large'] / $large) / (figure['refresh-$small'] / $small)" "<= 1.5"
done

# Then the fetches, each pair after a smaller one, largest first.
fetches=()
for ((i = ${#sizes[@]} - 1; i >= 0; --i)); do
    count=${sizes[i]}
    url="http://$bench_address:$bench_port/faxlog/$count?UserID=bench%40quillora.test&n="
    bytes_var=bytes_$count
    fetches+=("quillora-$count=$tools/http_bench_fetch '$url' 1 ${!bytes_var}"
              "libcurl-$count=$tools/http_bench_curl '$url' 1 ${!bytes_var}")
done
bench_alternate "$rounds" "${fetches[@]}"
for count in "${sizes[@]}"; do
    bench_figure "$count records, fetch quillora: milliseconds" "figure['quillora-$count'] * 1e3"
    bench_figure "$count records, fetch libcurl: milliseconds" "figure['libcurl-$count'] * 1e3"
    bench_figure "$count records, fetch quillora / libcurl" \
        "figure['quillora-$count'] / figure['libcurl-$count']" "<= 1.3"
done
bench_finish
