#!/usr/bin/env bash
# usage: on_window_system.sh x11|x11-composited|wayland COMMAND...
# Runs a test program on one window system of the fixtures: the X display (Xvfb with openbox), the
# same display with a compositing manager (xcompmgr, started here and stopped when the command
# ends), or the headless Wayland compositor of tests/fixtures/wayland.sh. The program learns which
# from TEMBRIK_WINDOW_SYSTEM. Exits 77 (skipped) when that window system is missing, or fails when
# the fixtures are required.
set -euo pipefail
mode=$1
shift
missing() {
  if [ "${TEMBRIK_REQUIRE_FIXTURES:-0}" = 1 ]; then
    echo "$1"
    exit 1
  fi
  echo "$1: skipped"
  exit 77
}
export TEMBRIK_WINDOW_SYSTEM=$mode
case $mode in
x11)
  [ -n "${DISPLAY:-}" ] || missing "no X display"
  QT_QPA_PLATFORM=xcb exec "$@"
  ;;
x11-composited)
  [ -n "${DISPLAY:-}" ] || missing "no X display"
  command -v xcompmgr >/dev/null || missing "no xcompmgr"
  xcompmgr >/dev/null 2>&1 &
  manager=$!
  # Stopped however the test ends, a time-out included, so no later test meets a compositor.
  trap 'kill "$manager" 2>/dev/null || true; wait "$manager" 2>/dev/null || true' EXIT
  trap 'exit 143' TERM INT
  QT_QPA_PLATFORM=xcb "$@"
  ;;
wayland)
  [ -n "${TEMBRIK_WAYLAND_DISPLAY:-}" ] || missing "no Wayland compositor"
  unset DISPLAY
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=$TEMBRIK_WAYLAND_DISPLAY XDG_RUNTIME_DIR=$TEMBRIK_WAYLAND_RUNTIME_DIR \
    exec "$@"
  ;;
*)
  echo "usage: on_window_system.sh x11|x11-composited|wayland COMMAND..." >&2
  exit 2
  ;;
esac
