#!/usr/bin/env bash
# usage: with_stand_in.sh STAND_IN.py COMMAND...
# Runs COMMAND on a session bus of its own with the stand-in desktop service already on it, so the
# program finds the service from its first look at the bus. TEMBRIK_STAND_IN_LOG names the file
# where the stand-in writes what it is asked (one JSON object a line). Bus and stand-in end with
# the command.
set -euo pipefail
if [ -z "${TEMBRIK_INSIDE_PRIVATE_BUS:-}" ]; then
  TEMBRIK_INSIDE_PRIVATE_BUS=1 exec dbus-run-session -- "$0" "$@"
fi
stand_in=$1
shift
work=$(mktemp -d)
export TEMBRIK_STAND_IN_LOG=$work/log
/usr/bin/python3 "$stand_in" >"$TEMBRIK_STAND_IN_LOG" 2>"$work/errors" &
service=$!
trap 'kill "$service" 2>/dev/null || true; wait "$service" 2>/dev/null || true; rm -rf "$work"' EXIT
for _ in $(seq 100); do
  grep -q '"ready"' "$TEMBRIK_STAND_IN_LOG" && break
  kill -0 "$service" 2>/dev/null || { cat "$work/errors"; exit 1; }
  sleep 0.1
done
"$@"
