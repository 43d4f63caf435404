#!/usr/bin/env bash
# Start-up of quillora, offscreen (DISPLAY unset) and on an X server (Xvfb), each run
# alternated against its reference:
#
#   first paint    time from process start to the first painted window, against a bare
#                  Qt Widgets program showing the same window definition
#                  (startup_reference). Goal: at most 1.5 times the reference, on both.
#                  Shown beside it: the reference with the OpenGL context sharing that
#                  Qt WebEngine asks for (startup_reference --share-opengl-contexts).
#   purchase page  time from process start until the fax-packages tab's web view has
#                  loaded the order-form page from the stand-in service (the program
#                  presses the fax-packages button at start), against a Qt program that
#                  shows only a web view with the same page (startup_web_reference).
#                  Goal: at most 1.25 times the reference, on both. Quillora paints its
#                  whole window before it loads the web engine, on purpose (the first
#                  paint comes first), so it cannot quite match a program that is
#                  nothing but the web view; a quarter more is tens of milliseconds.
#
# Both sides of each pair end through the same kind of hook (see src/app/main.cpp), and
# a program that fails to get there fails the run. quillora starts logged out with a
# fresh preferences folder; for the first paint its settings point at a closed loopback
# port, so it makes no request.
#
#   bench/startup.sh BUILD_DIR [ROUNDS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [ROUNDS]}
rounds=${2:-20}
page_rounds=$(((rounds + 1) / 2))
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/bench/bench_lib.sh"
bench_session_bus "$@"
program=$build/src/app/quillora
reference=$build/bench/startup_reference
web_reference=$build/bench/startup_web_reference
bench_require "$program" "$reference" "$web_reference" openssl

work=$bench_work
mkdir -p "$work/config" "$work/runtime" "$work/upload"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime
# Qt WebEngine refuses to start as root while its sandbox is on.
if ((EUID == 0)); then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi

# settings FILE SERVICE_HOST: an installation's settings file.
settings() {
    cat >"$1" <<CONF
serviceHost = $2
serviceSiteName = www.quillora.test
supportEmailAddress = support@quillora.test
uploadHost = 127.0.0.1:1
uploadUserName = bench
uploadPassword = bench
CONF
}
settings "$work/closed.conf" 127.0.0.1:1

# The stand-in service serves the purchase pages over HTTPS with a certificate of its
# own; both web views accept it for this run only.
"$bench_python" "$root/tests/support/standin_service.py" --no-ftp \
    --ready-file "$work/ready.json" --upload-dir "$work/upload" >/dev/null &
bench_pids+=($!)
for _ in $(seq 100); do
    [[ -s $work/ready.json ]] && break
    sleep 0.1
done
service_host=$("$bench_python" -c 'import json,sys; print(json.load(open(sys.argv[1]))["serviceHost"])' \
    "$work/ready.json")
settings "$work/standin.conf" "$service_host"
page_url="https://$service_host/paypal/orderform.asp"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:+$QTWEBENGINE_CHROMIUM_FLAGS }--ignore-certificate-errors"

# measure PLATFORM-LABEL: both benchmarks on the platform the environment names.
measure() {
    local on=$1
    echo "-- $on"
    export QUILLORA_SETTINGS=$work/closed.conf QUILLORA_EXIT_AFTER_FIRST_PAINT=1
    bench_alternate "$rounds" \
        "reference=$reference" \
        "reference-gl=$reference --share-opengl-contexts" \
        "quillora=$program"
    local name
    for name in reference reference-gl quillora; do
        bench_figure "$on, first paint, $name: milliseconds" "wall['$name'] * 1e3"
    done
    bench_figure "$on, first paint, quillora / reference with OpenGL sharing" \
        "wall['quillora'] / wall['reference-gl']"
    bench_figure "$on, first paint, quillora / bare Qt program" \
        "wall['quillora'] / wall['reference']" "<= 1.5"
    unset QUILLORA_EXIT_AFTER_FIRST_PAINT

    export QUILLORA_SETTINGS=$work/standin.conf QUILLORA_EXIT_AFTER_PAGE_LOAD=1
    bench_alternate "$page_rounds" \
        "web-reference=$web_reference $page_url" \
        "quillora=$program"
    for name in web-reference quillora; do
        bench_figure "$on, purchase page, $name: milliseconds" "wall['$name'] * 1e3"
    done
    bench_figure "$on, purchase page, quillora / web view alone" \
        "wall['quillora'] / wall['web-reference']" "<= 1.25"
    unset QUILLORA_EXIT_AFTER_PAGE_LOAD
}

(
    unset DISPLAY WAYLAND_DISPLAY
    export QT_QPA_PLATFORM=offscreen
    measure offscreen
)
bench_start_xvfb
(
    export DISPLAY=$bench_display QT_QPA_PLATFORM=xcb
    measure "X (Xvfb)"
)
bench_finish
