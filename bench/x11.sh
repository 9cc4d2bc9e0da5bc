#!/usr/bin/env bash
# Delivery into X11: inputsynth against Xvfb next to xdotool, as a Markdown table.
# Usage: bench/x11.sh [BUILD]   (BUILD holds a built inputsynth with X11 delivery; default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

missing=$(for p in xvfb xdotool libx11-dev; do dpkg -s "$p" >/dev/null 2>&1 || echo "$p"; done)
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
fi

[ -x "$build/bench/bench_x11" ] || cmake --build "$build" --target bench_x11 >/dev/null
exec "$build/bench/bench_x11" "$build/inputsynth"
