#!/usr/bin/env bash
# Delivery into X11: inputsynth against Xvfb next to xdotool, as a Markdown table.
# Usage: bench/x11.sh [BUILD]   (BUILD holds a built inputsynth with X11 delivery; default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

.ci/need x11 xvfb xdotool xterm python3-gi gir1.2-gtk-3.0

for t in bench_x11 bench_xref bench_x11typing bench_xtyperef; do
  [ -x "$build/bench/$t" ] || cmake --build "$build" --target $t >/dev/null
done
"$build/bench/bench_x11" "$build/inputsynth" "$build/bench/bench_xref"
# Typing pace and gaps beside a bare loop of the same XTest requests and pause.
echo
"$build/bench/bench_x11typing" "$build/inputsynth" "$build/bench/bench_xtyperef"
# Typing into an xterm and a GTK text field, beside xdotool's type, every character checked.
echo
bench/typeinto.py "$build/inputsynth"
