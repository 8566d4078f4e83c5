#!/usr/bin/env bash
# A microphone for a machine that has none: a private PulseAudio server, reachable only through a
# socket in FOLDER, whose default source plays what is written into the FIFO FOLDER/microphone
# (16-bit signed little-endian mono PCM at 22 050 Hz, the rate voice answers are recorded at).
#
#   virtual-microphone.sh start FOLDER   starts the server; prints PULSE_SERVER=… and VLD_DEMO_MICROPHONE=…
#   virtual-microphone.sh stop FOLDER    ends the server this folder belongs to
#
# It runs as a normal user or as root, and touches nothing outside FOLDER.
set -euo pipefail

cmd="${1:-}"
dir="${2:-}"
if [ -z "$dir" ] || { [ "$cmd" != start ] && [ "$cmd" != stop ]; }; then
  echo "usage: $0 start|stop FOLDER" >&2
  exit 2
fi

stop_server() {
  if [ -f "$dir/pulseaudio.pid" ]; then
    kill "$(cat "$dir/pulseaudio.pid")" 2>/dev/null || true
    rm -f "$dir/pulseaudio.pid"
  fi
}

if [ "$cmd" = stop ]; then
  stop_server
  exit 0
fi

if ! command -v pulseaudio >/dev/null; then
  echo "virtual-microphone: pulseaudio is not installed" >&2
  exit 1
fi
mkdir -p "$dir"
chmod 700 "$dir"
dir="$(cd "$dir" && pwd)"
stop_server
# The source makes its FIFO itself and refuses one that exists.
rm -f "$dir/microphone" "$dir/native"
cat >"$dir/default.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/native
load-module module-null-sink sink_name=speaker
load-module module-pipe-source source_name=microphone file=$dir/microphone format=s16le rate=22050 channels=1
set-default-sink speaker
set-default-source microphone
EOF
# Its own home and runtime folders: no user's sound settings are read or changed.
HOME="$dir" XDG_RUNTIME_DIR="$dir" XDG_CONFIG_HOME="$dir" XDG_STATE_HOME="$dir" PULSE_RUNTIME_PATH="$dir" PULSE_STATE_PATH="$dir" \
  pulseaudio -n -F "$dir/default.pa" --daemonize=no --exit-idle-time=-1 --disable-shm=yes --use-pid-file=no \
  --log-target=file:"$dir/pulseaudio.log" </dev/null >/dev/null 2>&1 &
echo $! >"$dir/pulseaudio.pid"

# Ready once the socket and the FIFO exist: the modules are loaded before the server serves.
for _ in $(seq 100); do
  if [ -S "$dir/native" ] && [ -p "$dir/microphone" ]; then
    echo "PULSE_SERVER=unix:$dir/native"
    echo "VLD_DEMO_MICROPHONE=$dir/microphone"
    exit 0
  fi
  kill -0 "$(cat "$dir/pulseaudio.pid")" 2>/dev/null || break
  sleep 0.1
done
echo "virtual-microphone: PulseAudio did not start; its log:" >&2
cat "$dir/pulseaudio.log" >&2 2>/dev/null || true
stop_server
exit 1
