#!/usr/bin/env bash
# Delivery into X11: inputsynth against Xvfb next to xdotool, as a Markdown table.
# Usage: bench/x11.sh [BUILD]   (BUILD holds a built inputsynth with X11 delivery; default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

.ci/need x11 xvfb xdotool

[ -x "$build/bench/bench_x11" ] || cmake --build "$build" --target bench_x11 >/dev/null
exec "$build/bench/bench_x11" "$build/inputsynth"
