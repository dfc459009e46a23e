#!/bin/sh
# Runs a test under its own private session bus with an unlocked gnome-keyring whose files live in
# a throwaway HOME (the keyring keeps them under $HOME/.local/share/keyrings).
set -e
here=$(dirname "$0")
. "$here/private-bus.sh"
home=$(mktemp -d "${TMPDIR:-/tmp}/marl-keyring-XXXXXX")
# The daemon outlives its bus: end every one started for this run (they carry its runtime folder).
cleanup() {
    for pid in $(pgrep -f gnome-keyring-daemon 2>/dev/null); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "XDG_RUNTIME_DIR=$home/runtime"; then
            kill "$pid" 2>/dev/null || true
        fi
    done
    rm -rf "$home"
}
trap cleanup EXIT
export HOME="$home" MARL_TEST_KEEP_HOME=1
export XDG_DATA_HOME="$home/.local/share"
mkdir -p "$XDG_DATA_HOME"
# Without a runtime folder of its own the daemon falls back to a shared one, where daemons of
# earlier runs answer instead and the keyring looks locked.
export XDG_RUNTIME_DIR="$home/runtime"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
# The daemon is started here, never through activation: the bus activates nothing.
marl_bus_config "$home/bus"
dbus-run-session --config-file="$bus_config" -- sh -c '
    printf "test-keyring-password" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
    # The daemon takes its bus name a moment after it returns.
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; do
        tries=$((tries + 1))
        [ "$tries" -ge 100 ] && break
        sleep 0.05
    done
    # It answers before its login collection exists; under load the test would find none.
    tries=0
    until dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets \
            org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Service string:Collections \
            2>/dev/null | grep -q "/collection/login"; do
        tries=$((tries + 1))
        [ "$tries" -ge 100 ] && break
        sleep 0.05
    done
    "$@"' sh "$@"
