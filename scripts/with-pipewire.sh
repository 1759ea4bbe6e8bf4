#!/usr/bin/env bash
# Runs a command against a private PipeWire server and its pulse server, with two null sinks,
# "a" (the default) and "b", in a runtime folder and D-Bus session of its own: the same
# surroundings scripts/with-pulse.sh makes with PulseAudio. The three processes are stopped when
# the command ends, whatever its outcome. The command sees PULSE_SERVER, PULSE_CLIENTCONFIG and
# QV_SOUND_SERVER=pipewire (for tests whose recordings are resampled here: the sinks run at 48 kHz).
set -euo pipefail

if [ -z "${QV_PIPEWIRE_SESSION:-}" ]; then
  exec env QV_PIPEWIRE_SESSION=1 dbus-run-session -- bash "$0" "$@"
fi

dir=$(mktemp -d /tmp/quaverly-pipewire.XXXXXX)
chmod 700 "$dir"
mkdir -p "$dir/home"
export XDG_RUNTIME_DIR="$dir" HOME="$dir/home" PIPEWIRE_RUNTIME_DIR="$dir"
unset PULSE_SERVER PULSE_RUNTIME_PATH PIPEWIRE_REMOTE
echo "autospawn = no" > "$dir/client.conf"
export PULSE_CLIENTCONFIG="$dir/client.conf"

pids=()
stop_servers() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
  rm -rf "$dir"
}
trap stop_servers EXIT

pipewire > "$dir/pipewire.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  [ -S "$dir/pipewire-0" ] && break
  sleep 0.1
done
wireplumber > "$dir/wireplumber.log" 2>&1 &
pids+=($!)
pipewire-pulse > "$dir/pipewire-pulse.log" 2>&1 &
pids+=($!)

export PULSE_SERVER="unix:$dir/pulse/native"
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
if ! pactl info 2>/dev/null | grep -q "on PipeWire"; then
  echo "with-pipewire: the private PipeWire pulse server does not answer" >&2
  cat "$dir"/*.log >&2 || true
  exit 1
fi
pactl load-module module-null-sink sink_name=a >/dev/null
pactl load-module module-null-sink sink_name=b >/dev/null
pactl set-default-sink a
# The session manager makes the new sinks known a moment after they are loaded.
for _ in $(seq 50); do
  [ "$(pactl get-default-sink 2>/dev/null)" = a ] && pactl list short sinks | grep -q '\bb\b' && break
  sleep 0.1
  pactl set-default-sink a 2>/dev/null || true
done
[ "$(pactl get-default-sink)" = a ] || { echo "with-pipewire: the null sinks did not come up" >&2; exit 1; }

export QV_SOUND_SERVER=pipewire
set +e
"$@"
status=$?
set -e
exit $status
