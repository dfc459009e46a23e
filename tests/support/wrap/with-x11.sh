#!/bin/sh
# Runs a test on its own Xvfb display (the server picks a free display number) with a private bus
# that activates only the accessibility bus and the settings store its launcher reads (without
# it, programs on the accessibility bus cannot be matched to their windows).
set -e
here=$(dirname "$0")
. "$here/private-bus.sh"
dir=$(mktemp -d "${TMPDIR:-/tmp}/marl-x11-XXXXXX")
mkfifo "$dir/fd"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$dir/fd" >/dev/null 2>&1 &
xpid=$!
read -r display <"$dir/fd"
trap 'kill $xpid 2>/dev/null; rm -rf "$dir"' EXIT
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb MARL_TEST_X11=1
marl_bus_config "$dir/bus" org.a11y.Bus ca.desrt.dconf
set +e
dbus-run-session --config-file="$bus_config" -- "$@"
exit $?
