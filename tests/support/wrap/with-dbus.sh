#!/bin/sh
# Runs a test under its own private session bus.
exec dbus-run-session -- "$@"
