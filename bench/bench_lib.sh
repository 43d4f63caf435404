# Shared by the benchmark scripts (source it): tool checks, a scratch directory that
# goes away on exit, and a loopback server started in the background that prints
# "listening ADDRESS PORT" once it accepts connections.

# bench_require TOOL...: a path must be an executable file, a name a command on PATH.
bench_require() {
    local tool
    for tool in "$@"; do
        if [[ $tool == */* ]]; then
            [[ -x $tool ]] || { echo "missing $tool: build it first" >&2; exit 2; }
        else
            command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 2; }
        fi
    done
}

bench_work=$(mktemp -d)
bench_server_pid=
bench_cleanup() {
    if [[ -n $bench_server_pid ]]; then
        kill "$bench_server_pid" 2>/dev/null && wait "$bench_server_pid" 2>/dev/null
    fi
    rm -rf "$bench_work"
}
trap bench_cleanup EXIT

# bench_start_server COMMAND...: starts it and sets bench_address and bench_port.
bench_start_server() {
    "$@" >"$bench_work/server.out" 2>"$bench_work/server.err" &
    bench_server_pid=$!
    local _
    for _ in $(seq 100); do
        grep -q '^listening ' "$bench_work/server.out" 2>/dev/null && break
        sleep 0.05
    done
    read -r _ bench_address bench_port <"$bench_work/server.out" || true
    [[ -n ${bench_port:-} ]] || { echo "the server did not start: $*" >&2; exit 1; }
}
