#!/bin/sh
# Runs a test on its own Xvfb display (the server picks a free display number) with a private bus
# that activates only the accessibility bus and the settings store its launcher reads (without
# it, programs on the accessibility bus cannot be matched to their windows).
# The display takes only clients holding a fresh cookie, kept in a folder of this run only: the
# tests run shells and editors on it, which another local account must not be able to type into.
set -e
here=$(dirname "$0")
. "$here/private-bus.sh"
dir=$(mktemp -d "${TMPDIR:-/tmp}/marl-x11-XXXXXX")
case "$dir" in
"${TMPDIR:-/tmp}"/marl-x11-?*) ;;
*) echo "with-x11.sh: unexpected scratch folder '$dir'" >&2; exit 1 ;;
esac
trap 'rm -rf "$dir"' EXIT
cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
[ ${#cookie} -eq 32 ] || { echo "with-x11.sh: no cookie from /dev/urandom" >&2; exit 1; }
# The server loads every cookie in its file whatever display the entry names.
(umask 077 && : >"$dir/server" && : >"$dir/xauthority" && xauth -q -f "$dir/server" add :0 MIT-MAGIC-COOKIE-1 "$cookie")
mkfifo "$dir/fd"
Xvfb -displayfd 3 -auth "$dir/server" -screen 0 1600x1000x24 -nolisten tcp 3>"$dir/fd" >/dev/null 2>&1 &
xpid=$!
trap '[ -n "$xpid" ] && kill "$xpid" 2>/dev/null; rm -rf "$dir"' EXIT
read -r display <"$dir/fd"
(umask 077 && xauth -q -f "$dir/xauthority" add ":$display" MIT-MAGIC-COOKIE-1 "$cookie")
export DISPLAY=":$display" XAUTHORITY="$dir/xauthority" QT_QPA_PLATFORM=xcb MARL_TEST_X11=1
marl_bus_config "$dir/bus" org.a11y.Bus ca.desrt.dconf
set +e
dbus-run-session --config-file="$bus_config" -- "$@"
exit $?
