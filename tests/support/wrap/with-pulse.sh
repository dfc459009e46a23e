#!/bin/sh
# Runs a test with a sound server of its own: a private pulseaudio (none of the system's
# configuration) whose default output is a null sink ("marl_speakers") and whose default input is
# a pipe source ("marl_microphone", float32le mono 48 kHz) that plays what the test writes into
# $MARL_TEST_PULSE_DIR/microphone.fifo. A pipe source delivers only while it is written, and a
# null sink's monitor may start a couple of seconds late. The server is ended by its pid.
set -e
dir=$(mktemp -d "${TMPDIR:-/tmp}/marl-pulse-XXXXXX")
mkdir -m 700 "$dir/runtime" "$dir/home"
cat >"$dir/default.pa" <<EOF2
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=marl_speakers sink_properties=device.description=Speakers
load-module module-pipe-source source_name=marl_microphone file=$dir/microphone.fifo format=float32le rate=48000 channels=1
set-default-sink marl_speakers
set-default-source marl_microphone
EOF2
# Clients never start a server of their own when this one is gone.
printf 'autospawn = no\n' >"$dir/client.conf"
HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" pulseaudio -n -F "$dir/default.pa" --daemonize=no \
    --exit-idle-time=-1 --realtime=no --high-priority=no --log-target="file:$dir/pulse.log" >/dev/null 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null; rm -rf "$dir"' EXIT
export PULSE_SERVER="unix:$dir/native" PULSE_CLIENTCONFIG="$dir/client.conf" MARL_TEST_PULSE_DIR="$dir"
tries=0
until pactl info >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -ge 200 ] && break
    sleep 0.05
done
set +e
"$@"
status=$?
exit $status
