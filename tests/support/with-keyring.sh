#!/bin/sh
# Runs a command against a credential store of its own: a fresh home and XDG folders, a
# private D-Bus session, and gnome-keyring's secret service with an unlocked login
# keyring. The unlock password is fed on standard input; without it the daemon would
# ask through a prompt that nobody answers, and every store call would hang.
#
#   with-keyring.sh <command> [arguments...]
set -eu

if [ "$#" -eq 0 ]; then
    echo "usage: $0 <command> [arguments...]" >&2
    exit 2
fi

base=$(mktemp -d "${TMPDIR:-/tmp}/quillora-keyring.XXXXXX")
trap 'rm -rf "$base"' EXIT INT TERM

export HOME="$base/home"
export XDG_DATA_HOME="$HOME/.local/share"
export XDG_CONFIG_HOME="$HOME/.config"
export XDG_CACHE_HOME="$HOME/.cache"
export XDG_RUNTIME_DIR="$base/runtime"
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A session bus of the caller's must not be reached instead of the private one.
unset DBUS_SESSION_BUS_ADDRESS

status=0
dbus-run-session -- sh -c \
    'printf %s throwaway | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' \
    with-keyring "$@" || status=$?
exit "$status"
