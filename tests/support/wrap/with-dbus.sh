#!/bin/sh
# Runs a test under its own private session bus, which activates nothing the machine has installed.
set -e
here=$(dirname "$0")
. "$here/private-bus.sh"
dir=$(mktemp -d "${TMPDIR:-/tmp}/marl-bus-XXXXXX")
trap 'rm -rf "$dir"' EXIT
marl_bus_config "$dir"
set +e
dbus-run-session --config-file="$bus_config" -- "$@"
exit $?
