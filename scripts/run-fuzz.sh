#!/usr/bin/env bash
# Runs each fuzz program of a fuzz build for a given time, from a seed corpus made of the test
# fixtures (short tones in every format the tests use, the iTunes library fixture, the program's
# own property lists) and of the inputs kept from earlier runs, and prints for each
#   fuzz_execs_<target>: <inputs tried>
#   fuzz_crashes_<target>: <inputs that crashed, hung or ran out of memory>
# What a run finds is left in BUILD/fuzz-findings/<target>/; keep a found input as a regression
# case by copying it to tests/fixtures/fuzz/<target>/.
# Usage: run-fuzz.sh BUILD SECONDS
set -uo pipefail
build=${1:?build folder}
seconds=${2:-60}
here=$(cd "$(dirname "$0")/.." && pwd)
work="$build/fuzz-corpus"
findings="$build/fuzz-findings"
rm -rf "$findings"
mkdir -p "$work" "$findings"

seed() { # seed TARGET FILES...
  local target=$1; shift
  mkdir -p "$work/$target"
  for f in "$@"; do [ -f "$f" ] && cp -f "$f" "$work/$target/"; done
  if [ -d "$here/tests/fixtures/fuzz/$target" ]; then
    cp -f "$here/tests/fixtures/fuzz/$target"/* "$work/$target/" 2>/dev/null || true
  fi
}

tones="$work/tones"
mkdir -p "$tones"
for kind in wav:pcm_s16le mp3:libmp3lame flac:flac ogg:libvorbis m4a:aac opus:libopus aiff:pcm_s16be; do
  ext=${kind%%:*}; codec=${kind##*:}
  rate=44100; [ "$ext" = opus ] && rate=48000 # Opus encodes at 48 kHz only
  [ -f "$tones/tone.$ext" ] && continue
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:duration=0.3" -ac 2 -ar "$rate" -c:a "$codec" \
    -metadata title=Tone -metadata artist=Quaverly "$tones/tone.$ext" || true
done
seed audio_reader "$tones"/*
seed property_list "$here"/resources/*.plist "$here"/tests/fixtures/itunes/*.xml
seed itunes_library "$here"/tests/fixtures/itunes/*.xml

status=0
for target in audio_reader property_list itunes_library; do
  program="$build/fuzz/fuzz_$target"
  if [ ! -x "$program" ]; then
    echo "missing $program" >&2
    status=1
    continue
  fi
  mkdir -p "$findings/$target"
  log="$findings/$target.log"
  "$program" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$findings/$target/" "$work/$target" >"$log" 2>&1
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  crashes=$(find "$findings/$target" -type f | wc -l)
  echo "fuzz_execs_$target: ${execs:-0}"
  echo "fuzz_crashes_$target: $crashes"
  [ "$crashes" -eq 0 ] || status=1
done
exit $status
