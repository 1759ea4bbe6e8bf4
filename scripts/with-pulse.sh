#!/usr/bin/env bash
# Runs a command against a private PulseAudio server with two null sinks, "a" (the default) and
# "b", and a silent default source, in a runtime folder of its own. The server is stopped when the
# command ends, whatever its outcome. The command sees PULSE_SERVER and PULSE_CLIENTCONFIG.
set -euo pipefail

dir=$(mktemp -d /tmp/quaverly-pulse.XXXXXX)
export XDG_RUNTIME_DIR="$dir" PULSE_RUNTIME_PATH="$dir/pulse" PULSE_STATE_PATH="$dir/state"
mkdir -p "$dir/pulse" "$dir/state" "$dir/home"
chmod 700 "$dir"

cat > "$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/pulse/native
load-module module-null-sink sink_name=a
load-module module-null-sink sink_name=b
load-module module-null-source source_name=silence
set-default-source silence
set-default-sink a
PA
echo "autospawn = no" > "$dir/client.conf"

stop_server() {
  if [ -f "$dir/pulse/pid" ]; then
    kill "$(cat "$dir/pulse/pid")" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$(cat "$dir/pulse/pid" 2>/dev/null)" 2>/dev/null || break
      sleep 0.1
    done
  fi
  rm -rf "$dir"
}
trap stop_server EXIT

HOME="$dir/home" pulseaudio --daemonize=yes -n -F "$dir/server.pa" --exit-idle-time=-1 \
  --disallow-exit --use-pid-file=yes --log-target=file:"$dir/pa.log" 2>/dev/null || {
  echo "with-pulse: the private PulseAudio server did not start" >&2
  cat "$dir/pa.log" >&2 || true
  exit 1
}

export PULSE_SERVER="unix:$dir/pulse/native" PULSE_CLIENTCONFIG="$dir/client.conf"
for _ in $(seq 50); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null || { echo "with-pulse: the server does not answer" >&2; exit 1; }

set +e
"$@"
status=$?
set -e
exit $status
