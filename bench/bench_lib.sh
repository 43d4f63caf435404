# Shared by the benchmark scripts (source it): tool checks, a private session bus, a
# scratch directory that goes away on exit, loopback servers and an X server started in
# the background, and the measuring machinery:
#
#   bench_alternate ROUNDS NAME=COMMAND...   runs the commands alternated, A B A B ...,
#                                            for ROUNDS rounds after one warm-up round
#   bench_figure LABEL EXPR [GOAL]           a figure from the rounds: the median of EXPR
#                                            over the rounds, with min and max beside it;
#                                            with GOAL ("<= 1.3", ">= 0.95") it is judged
#   bench_finish                             prints every judged figure with its goal,
#                                            last, and exits 1 when any goal was missed
#
# A command is split into words like a shell would, but runs without a shell, so that
# nothing but the program itself is timed. Each run records `wall` (seconds from spawn to
# exit), `rss` (the command's peak resident memory, ru_maxrss as GNU time reads it, in
# bytes) and `figure`: the number on the last line of its standard output, when it
# prints one (the tools time their own work with it, leaving process start-up out). A run that exits non-zero ends
# the benchmark with an error: a broken run must not pass for a fast one.
#
# EXPR is a Python expression over one round: `wall`, `rss` and `figure` are mappings
# from a command's NAME to that run's value, e.g. "figure['quillora'] / figure['curl']".
# The figure is the median of the per-round values, so slow phases of a busy machine
# hit both sides of a ratio alike.

bench_python=/usr/bin/python3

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

# bench_session_bus "$@": re-runs the calling script under a private session bus of its
# own when it has none, so that the programs it starts find one and no bus daemon
# outlives the benchmark. Call it right after sourcing this file, with the script's
# arguments.
bench_session_bus() {
    if [[ -z ${DBUS_SESSION_BUS_ADDRESS:-} ]]; then
        bench_require dbus-run-session
        rm -rf "$bench_work"  # exec skips the exit trap; the new run makes its own
        exec dbus-run-session -- "$0" "$@"
    fi
}

bench_require "$bench_python" /usr/bin/time
bench_work=$(mktemp -d)
bench_pids=()
bench_cleanup() {
    local status=$? pid
    for pid in "${bench_pids[@]}"; do
        { kill "$pid" && wait "$pid"; } 2>/dev/null || true
    done
    rm -rf "$bench_work"
    exit "$status"  # the script's own status, not that of the servers stopped here
}
trap bench_cleanup EXIT

# bench_start_server COMMAND...: starts a server that prints "listening ADDRESS PORT" once
# it accepts connections, and sets bench_address and bench_port.
bench_start_server() {
    local out=$bench_work/server.${#bench_pids[@]}
    "$@" >"$out.out" 2>"$out.err" &
    bench_pids+=($!)
    bench_address= bench_port=
    local _
    for _ in $(seq 200); do
        grep -q '^listening ' "$out.out" 2>/dev/null && break
        sleep 0.05
    done
    read -r _ bench_address bench_port <"$out.out" || true
    [[ -n ${bench_port:-} ]] || { echo "the server did not start: $*" >&2; cat "$out.err" >&2; exit 1; }
    bench_server_log=$out.err
}

# bench_start_xvfb: an X server of its own (it picks a free display number itself);
# sets bench_display to ":N".
bench_start_xvfb() {
    bench_require Xvfb
    mkfifo "$bench_work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
        3>"$bench_work/display" 2>"$bench_work/xvfb.log" &
    bench_pids+=($!)
    local number=
    read -r number <"$bench_work/display" || true
    [[ -n $number ]] || { echo "Xvfb did not start:" >&2; cat "$bench_work/xvfb.log" >&2; exit 1; }
    bench_display=":$number"
}

# The measuring and judging, in one Python program.
read -r -d '' bench_measure_py <<'PY' || true
import json, os, shlex, statistics, sys, time

def load(path):
    with open(path) as f:
        return json.load(f)

def run_once(argv, out_path):
    # GNU time spawns the command and reads its peak memory: a child spawned from this
    # Python process would carry Python's own peak across its exec (Linux keeps the
    # high-water mark), which hides the peak of a small program.
    actions = [(os.POSIX_SPAWN_OPEN, 0, "/dev/null", os.O_RDONLY, 0),
               (os.POSIX_SPAWN_OPEN, 1, out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600),
               (os.POSIX_SPAWN_OPEN, 2, out_path + ".err", os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)]
    timed = ["/usr/bin/time", "-q", "-f", "%M", "-o", out_path + ".rss", "--"] + argv
    start = time.perf_counter()
    pid = os.posix_spawn(timed[0], timed, os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    with open(out_path, errors="replace") as f:
        lines = f.read().strip().splitlines()
    figure = None
    if lines:
        try:
            figure = float(lines[-1].split()[-1])
        except ValueError:
            pass
    with open(out_path + ".rss") as f:
        rss = int(f.read().split()[-1]) * 1024
    return code, {"wall": wall, "rss": rss, "figure": figure}

def alternate(result_path, rounds, specs):
    commands = []
    for spec in specs:
        name, _, command = spec.partition("=")
        commands.append((name, shlex.split(command)))
    results = {"rounds": []}
    out = os.path.join(os.path.dirname(result_path), "run")
    for index in range(rounds + 1):  # the first round warms caches up and is not kept
        record = {}
        for name, argv in commands:
            code, run = run_once(argv, out)
            if code != 0:
                with open(out + ".err", errors="replace") as f:
                    sys.stderr.write(f.read()[-4000:])
                sys.exit("%s failed (exit status %d): %s" % (name, code, shlex.join(argv)))
            record[name] = run
        if index > 0:
            results["rounds"].append(record)
        if sys.stderr.isatty():
            print("round %d/%d done" % (index, rounds), file=sys.stderr, end="\r")
    with open(result_path, "w") as f:
        json.dump(results, f)

def figure(result_path, goals_path, label, expr, goal):
    values = []
    for record in load(result_path)["rounds"]:
        scope = {k: {name: run[k] for name, run in record.items()} for k in ("wall", "rss", "figure")}
        scope["MiB"] = 1024 * 1024
        values.append(float(eval(expr, {"__builtins__": {}}, scope)))
    median = statistics.median(values)
    line = "%s: %.3f (min %.3f, max %.3f; %d rounds)" % (label, median, min(values), max(values), len(values))
    if goal:
        op, bound = goal.split()
        met = median <= float(bound) if op == "<=" else median >= float(bound)
        line += "; goal %s: %s" % (goal, "met" if met else "MISSED")
        with open(goals_path, "a") as f:
            f.write(line + "\n")
    print(line)

def finish(goals_path):
    lines = open(goals_path).read().splitlines() if os.path.exists(goals_path) else []
    print("---- goals")
    for line in lines:
        print(line)
    missed = sum(1 for line in lines if line.endswith("MISSED"))
    print("%d of %d goals met" % (len(lines) - missed, len(lines)))
    sys.exit(1 if missed else 0)

mode, args = sys.argv[1], sys.argv[2:]
if mode == "alternate":
    alternate(args[0], int(args[1]), args[2:])
elif mode == "figure":
    figure(*args)
elif mode == "finish":
    finish(*args)
PY

# bench_alternate ROUNDS NAME=COMMAND...: the results go to bench_results (replaced by the
# next call).
bench_results=$bench_work/results.json
bench_alternate() {
    local rounds=$1
    shift
    "$bench_python" -c "$bench_measure_py" alternate "$bench_results" "$rounds" "$@"
}

bench_figure() {
    "$bench_python" -c "$bench_measure_py" figure "$bench_results" "$bench_work/goals" \
        "$1" "$2" "${3:-}"
}

bench_finish() {
    "$bench_python" -c "$bench_measure_py" finish "$bench_work/goals"
}
