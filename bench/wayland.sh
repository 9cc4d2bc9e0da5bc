#!/usr/bin/env bash
# Delivery into Wayland: inputsynth against a headless sway next to wtype, as a Markdown table.
# Usage: bench/wayland.sh [BUILD [pace]]   (BUILD holds a built inputsynth with Wayland delivery;
# default build; INPUTSYNTH names another program to measure; "pace": the typing pace alone). sway refuses to run as root: as root, the compositor and every client run
# as the unprivileged user the tests use, made here if need be.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

missing=$(for p in sway wtype libwayland-dev libxkbcommon-dev wayland-protocols python3; do
  dpkg -s "$p" >/dev/null 2>&1 || echo "$p"; done)
sudo=""
[ "$(id -u)" = 0 ] || sudo=sudo
if [ -n "$missing" ]; then
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y $missing
fi
[ -x "$build/bench/bench_wlrecorder" ] && [ -x "$build/bench/bench_wlref" ] ||
  cmake --build "$build" --target bench_wlrecorder bench_wlref inputsynth >/dev/null

as=()
user=inputsynth-test
if [ "$(id -u)" = 0 ]; then
  id "$user" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$user"
  as=(runuser -u "$user" --)
fi
dir=$(mktemp -d /tmp/inputsynth-bench.XXXXXX)
[ ${#as[@]} -eq 0 ] || chown "$user" "$dir"
chmod 700 "$dir"
cat >"$dir/config" <<'CONF'
default_border none
gaps inner 0
xwayland disable
for_window [app_id="inputsynth-recorder"] fullscreen enable
CONF
chmod 644 "$dir/config"
env=(env XDG_RUNTIME_DIR="$dir" HOME="$dir" WAYLAND_DISPLAY=)
"${as[@]}" "${env[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -c "$dir/config" >/dev/null 2>&1 &
sway=$!
trap 'kill $sway 2>/dev/null || true; wait $sway 2>/dev/null || true; rm -rf "$dir"' EXIT
for _ in $(seq 100); do
  socket=$(cd "$dir" && ls | grep -E '^wayland-[0-9]+$' | head -1 || true)
  [ -n "$socket" ] && break
  sleep 0.1
done
[ -n "$socket" ] || { echo "sway did not start" >&2; exit 1; }
bin=$(realpath "${INPUTSYNTH:-$build/inputsynth}")
ref=$(realpath "$build/bench/bench_wlref")
rec=$(realpath "$build/bench/bench_wlrecorder")
"${as[@]}" env XDG_RUNTIME_DIR="$dir" WAYLAND_DISPLAY="$socket" DISPLAY= \
  python3 bench/wayland.py "$bin" "$rec" "$ref" "${@:2}"
