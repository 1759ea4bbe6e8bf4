#!/usr/bin/env bash
# Installs the Debian 12 packages that building, testing and benchmarking Quaverly need.
# Packages already present are skipped; runs as root or through sudo.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config mold
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev qt6-l10n-tools
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  librubberband-dev libpulse-dev libpugixml-dev libmount-dev libplist-dev
  libxxhash-dev # song fingerprints
  librtmidi-dev libjack-jackd2-dev libasound2-dev # MIDI input
  # practice: song analysis (tempo, beats, onsets), the journal's database, its charts
  libaubio-dev libqt6sql6-sqlite qt6-charts-dev libqt6opengl6-dev # Qt Charts' CMake package needs Qt OpenGL's
  # tests and benchmarks
  libgtest-dev
  pulseaudio pulseaudio-utils dbus dbus-x11 libglib2.0-bin ffmpeg python3 sox
  pipewire pipewire-pulse wireplumber pipewire-bin mpv
  jackd2 # the MIDI tests' private JACK server (dummy driver)
  qt6-qpa-plugins fonts-dejavu-core xvfb xauth desktop-file-utils
  mpv # the reference player of the desktop CPU benchmark
)
# make fuzz: clang with libFuzzer and the sanitizer runtimes (only when asked for: --fuzz)
if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev ffmpeg)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  sudo_cmd=()
else
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
