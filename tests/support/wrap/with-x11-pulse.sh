#!/bin/sh
# Runs a test on its own Xvfb display and bus (with-x11.sh) with a sound server of its own
# (with-pulse.sh).
here=$(dirname "$0")
exec "$here/with-x11.sh" "$here/with-pulse.sh" "$@"
