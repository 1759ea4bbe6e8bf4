#!/usr/bin/env bash
# Regenerates the README's pictures, docs/main-window.png and docs/equalizer.png: the program
# runs under a virtual X server (Xvfb) and the private sound server, on a generated demo library
# in a private HOME, with a playlist selected and a song playing; the windows are saved as
# they draw themselves.
#
#     bash scripts/screenshots.sh [BUILD_FOLDER]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target quaverly_screenshots

# The tour never joins the session bus of whoever runs it (nor starts one of its own).
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/quaverly-screenshots
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR QT_STYLE_OVERRIDE
xvfb-run -a -s "-screen 0 1400x900x24 -dpi 96" \
  bash scripts/with-pulse.sh "$build/tools/quaverly_screenshots" docs
echo "wrote docs/main-window.png and docs/equalizer.png"
