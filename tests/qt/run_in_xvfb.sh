#!/usr/bin/env bash
# Runs a command on an X server of its own. Xvfb picks a free display number itself
# (-displayfd), so that tests started side by side never race for one, as xvfb-run -a
# can. The server ends with the command; the command's status is the script's.
set -uo pipefail

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
    3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
read -r number <"$work/display" || true
if [[ -z ${number:-} ]]; then
    echo "run_in_xvfb: Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
fi

DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"
