#!/usr/bin/env bash
# Time from process start to the first painted window of quillora against a bare Qt
# Widgets program that shows the same window definition (bench/startup_reference.cpp),
# timed by hyperfine in one run. Prints the ratio of quillora's mean time to the
# reference's (1.0 = as fast as Qt alone); the goal is 1.5 at most. A second ratio is
# against the reference with the OpenGL context sharing that Qt WebEngine needs
# (Qt::AA_ShareOpenGLContexts): on an X display without hardware OpenGL, setting up that
# sharing alone costs Mesa's software renderer about as much as all the rest.
#
#   bench/startup.sh BUILD_DIR [RUNS]
#
# BUILD_DIR was configured with -DQUILLORA_BUILD_BENCH=ON and has the targets quillora
# and startup_reference built; this script builds nothing.
#
# What makes it fair: both end at their first paint, through the same hook; both paint
# the same window on the same platform (offscreen unless QT_QPA_PLATFORM says
# otherwise; for an X server: QT_QPA_PLATFORM=xcb tests/qt/run_in_xvfb.sh bench/startup.sh
# BUILD_DIR). quillora starts logged out, with a fresh preferences folder and settings
# that point at a closed loopback port, so it makes no request and touches no keyring.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-40}
program=$build/src/app/quillora
reference=$build/bench/startup_reference
for needed in "$program" "$reference"; do
    [[ -x $needed ]] || { echo "missing: $needed (build it first)" >&2; exit 2; }
done
for tool in hyperfine python3; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat >"$work/quillora.conf" <<CONF
serviceHost = 127.0.0.1:1
serviceSiteName = www.quillora.test
supportEmailAddress = support@quillora.test
uploadHost = 127.0.0.1:1
uploadUserName = bench
uploadPassword = bench
CONF
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
export QUILLORA_SETTINGS=$work/quillora.conf QUILLORA_EXIT_AFTER_FIRST_PAINT=1
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime

# Either program failing to reach its first paint fails the run (hyperfine checks the
# exit status), so a broken start cannot pass for a fast one.
hyperfine -N --style basic --warmup 5 --runs "$runs" --export-json "$work/result.json" \
    -n reference "$reference" \
    -n reference-with-gl-sharing "$reference --share-opengl-contexts" \
    -n quillora "$program"

python3 - "$work/result.json" <<'PY'
import json
import sys

results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
program = results["quillora"]
for name in ("reference", "reference-with-gl-sharing", "quillora"):
    print(f"{name}: {results[name]['mean'] * 1000:.1f} ms ± {results[name]['stddev'] * 1000:.1f}")
ratio = program["mean"] / results["reference"]["mean"]
shared = program["mean"] / results["reference-with-gl-sharing"]["mean"]
print(f"startup ratio (quillora / reference): {ratio:.2f} (goal: at most 1.5)")
print(f"startup ratio (quillora / reference with OpenGL sharing): {shared:.2f}")
PY
