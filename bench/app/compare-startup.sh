#!/usr/bin/env bash
# Start-up of the whole program beside Goodvibes on one screen, in one run:
#   bench/app/compare-startup.sh [BUILD_DIR] [RUNS] [SECONDS] [SESSIONS]
# Starts its own fixtures (virtual screen with openbox, private PulseAudio with a null sink, local
# icecast) and a private session bus that both programs share. Then, RUNS times (7), in turn: the
# program with the starter catalogue, Goodvibes with its own station list, the program with 1000
# generated stations (JPEG, PNG and GIF logos, 60 favourites), Goodvibes with 1000 stations; no
# station plays. Each run is the time from the fork to the window mapped (bench_window_map), and the
# CPU time the process spent until then and until 3 s later (its start-up work after the window
# showed, the logos decoded in the background among it). Prints medians with the lowest and highest
# run and the ratios, then the program's own breakdown of one run (TEMBRIK_TIMINGS, ms since the
# fork and CPU ms so far). Last, SESSIONS (3) sessions of SECONDS (60) each with start, the two
# programs in turn: each program started on the local station, the process's whole CPU (start
# included) per minute of session, alone and with the sound server's share for its stream; medians
# of the sessions. One session per program is not enough: a player's CPU over a minute (and the
# server's with it) varies from one minute to the next by more than the difference looked for.
# With SESSION_CPU=N the sessions run the sound server and the player on CPU N alone (see BENCH_CPU
# in bench/peers.sh: on a virtual machine, where the scheduler places the server's thread and the
# player's decides the server's share more than the player does); the start-up runs stay unpinned.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$here/build}
runs=${2:-7}
seconds=${3:-60}
sessions=${4:-3}
program=$build/Tembrik
watch=$build/bench/app/bench_window_map
generator=$build/bench/stations/bench_stations_startup
for f in "$program/tembrik" "$watch" "$generator"; do
  [ -x "$f" ] || { echo "no $f: build first (targets tembrik bench_window_map bench_stations_startup)" >&2; exit 1; }
done

# shellcheck source=/dev/null
source "$here/bench/peers.sh"
bench_start display pulse station
gv_env=("${goodvibes_cmd[@]:0:${#goodvibes_cmd[@]}-2}") # env HOME=… DBUS_SESSION_BUS_ADDRESS=… …
bus=$(printf '%s\n' "${gv_env[@]}" | sed -n 's/^DBUS_SESSION_BUS_ADDRESS=//p')
gv_home=$(printf '%s\n' "${gv_env[@]}" | sed -n 's/^HOME=//p')

# Program directories: as shipped, and with 1000 stations.
starter=$TEMBRIK_FIXTURE_DIR/starter
big=$TEMBRIK_FIXTURE_DIR/big
cp -r "$program" "$starter"
cp -r "$program" "$big"
echo "Laying out 1000 stations..." >&2
"$generator" --generate "$TEMBRIK_FIXTURE_DIR/generated" 1000 >&2
rm -rf "$big/Stations"
mv "$TEMBRIK_FIXTURE_DIR/generated/Stations" "$TEMBRIK_FIXTURE_DIR/generated/favs.txt" "$big/"

# Goodvibes' homes: its own station list, and 1000 stations of the same local addresses.
gv_big=$TEMBRIK_FIXTURE_DIR/goodvibes-big
mkdir -p "$gv_big/.local/share/goodvibes"
cp -r "$gv_home/." "$gv_big/"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<Stations>'
  for n in $(seq 1000); do
    echo "  <Station><name>Station $n</name><uri>http://127.0.0.1:9/playlist/radio.m3u?station=$n</uri></Station>"
  done
  echo '</Stations>'
} >"$gv_big/.local/share/goodvibes/stations.xml"

tembrik_run() { # program dir
  env DBUS_SESSION_BUS_ADDRESS="$bus" "$watch" '^Tembrik ' 3 -- $(bench_pinned) "$1/tembrik" 2>>"$1.timings"
}
goodvibes_run() { # home
  env HOME="$1" DBUS_SESSION_BUS_ADDRESS="$bus" GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1 \
    "$watch" '^Goodvibes' 3 -- $(bench_pinned) goodvibes 2>/dev/null
}
# The sound server's CPU so far, in ns: its threads live as long as it does.
server_ns() {
  cat /proc/"$TEMBRIK_PULSE_PID"/task/*/schedstat | awk '{ns += $1} END {printf "%d", ns}'
}
# One line of results: NAME, the server's CPU ms over the run (a program that opens its output at
# start costs it too, though nothing plays), and the run's JSON.
measured() { # name function args...
  local name=$1 before json
  shift
  before=$(server_ns)
  json=$("$@")
  echo "$name $((($(server_ns) - before) / 1000000)) $json"
}
results=$TEMBRIK_FIXTURE_DIR/results
: >"$results"
echo "Starting each program $runs times in turn..." >&2
for ((i = 1; i <= runs; i++)); do
  : >"$starter.timings"
  : >"$big.timings"
  measured tembrik-starter tembrik_run "$starter" >>"$results"
  measured goodvibes-starter goodvibes_run "$gv_home" >>"$results"
  measured tembrik-1000 tembrik_run "$big" >>"$results"
  measured goodvibes-1000 goodvibes_run "$gv_big" >>"$results"
done

# The session: the program reopens the local station at start; Goodvibes is given it.
printf '%s\r\nLocal Tone\r\n0\r\n' "$bench_url" >"$starter/Stations/play1.txt"
printf 'check_updates\r\n0\r\nopen_last\r\n1\r\nstart_volume\r\n25\r\nlast_number\r\n1\r\nautorun\r\n0\r\nbuffer\r\n3\r\nequalizer\r\n0\r\n' >"$starter/config.txt"
echo "$sessions sessions of $seconds s with start, each program in turn${SESSION_CPU:+, on CPU $SESSION_CPU}..." >&2
if [ -n "${SESSION_CPU:-}" ]; then
  BENCH_CPU=$SESSION_CPU
  taskset -a -p -c "$BENCH_CPU" "$TEMBRIK_PULSE_PID" >/dev/null
fi
session_results=$TEMBRIK_FIXTURE_DIR/sessions
: >"$session_results"
for ((i = 1; i <= sessions; i++)); do
  echo "tembrik $(bench_measure env DBUS_SESSION_BUS_ADDRESS="$bus" "$starter/tembrik")" >>"$session_results"
  echo "Goodvibes $(bench_measure "${goodvibes_cmd[@]}")" >>"$session_results"
done

/usr/bin/python3 - "$results" "$starter.timings" "$big.timings" "$session_results" "$seconds" "${BENCH_CPU:-}" <<'PY'
import json, statistics, sys
results, starter_timings, big_timings, session_results, seconds, pinned = sys.argv[1:]
runs = {}
for line in open(results):
    name, server_ms, text = line.split(" ", 2)
    r = json.loads(text)
    r["server_ms"] = float(server_ms)
    if r.get("mapped_ms") is not None:
        runs.setdefault(name, []).append(r)

def fig(name, key):
    values = [r[key] for r in runs.get(name, [])]
    return (statistics.median(values), min(values), max(values)) if values else None

def cell(f, unit=""):
    return "—" if f is None else f"{f[0]:.0f}{unit} ({f[1]:.0f}–{f[2]:.0f})"

print(f"\nexec → mapped window, medians of {max(len(v) for v in runs.values())} alternating runs (lowest–highest)")
print(f"{'':<22}{'tembrik':>22}{'Goodvibes':>22}{'ratio':>8}{'goal':>7}")
for label, key, goal in (("starter catalogue", "starter", 0.5), ("1000 stations", "1000", 0.8)):
    t, g = fig("tembrik-" + key, "mapped_ms"), fig("goodvibes-" + key, "mapped_ms")
    ratio = f"{t[0] / g[0]:.2f}" if t and g else "—"
    print(f"{label:<22}{cell(t, ' ms'):>22}{cell(g, ' ms'):>22}{ratio:>8}{'≤' + str(goal):>7}")
print("\nCPU time, ms: the process until the window was mapped / until 3 s later; the sound server's")
print("over the whole run (nothing plays)")
for key in ("starter", "1000"):
    for who in ("tembrik", "goodvibes"):
        name = f"{who}-{key}"
        a, b, server = fig(name, "cpu_map_ms"), fig(name, "cpu_ms"), fig(name, "server_ms")
        print(f"  {name:<20}{cell(a):>18} /{cell(b):>18};{cell(server):>14}")

sessions = {}
for line in open(session_results):
    who, _, text = line.partition(" ")
    sessions.setdefault(who, []).append(json.loads(text))
count = max(len(v) for v in sessions.values())
print(f"\nsession with start, medians of {count} (lowest–highest): CPU per minute (start included), the")
print("process's own, and with the sound server's share for its stream (the whole machine's cost)"
      + (f"; server and player on CPU {pinned}" if pinned else "; unpinned"))
per_minute, whole = {}, {}
for who in ("tembrik", "Goodvibes"):
    own, both, first = [], [], []
    for r in sessions.get(who, []):
        length = float(seconds) + (r["first_audio_ms"] or 0) / 1000
        own.append(r["cpu_s"] * 60 / length)
        # The server is measured over the steady part alone (no recorder on the sink): its rate there.
        if r.get("server_cpu_s") is not None and r.get("steady_s"):
            both.append(own[-1] + r["server_cpu_s"] * 60 / r["steady_s"])
        if r["first_audio_ms"] is not None:
            first.append(r["first_audio_ms"])
    per_minute[who] = statistics.median(own)
    whole[who] = statistics.median(both) if len(both) == len(own) else None
    text = f"  {who:<12}{per_minute[who]:.3f} ({min(own):.3f}–{max(own):.3f}) s/min own"
    if whole[who] is not None:
        text += f", {whole[who]:.3f} ({min(both):.3f}–{max(both):.3f}) with the server"
    else:
        text += ", server not measured"
    if first:
        text += f" (first audio after {statistics.median(first):.0f} ms)"
    print(text)
print(f"  ratio {per_minute['tembrik'] / per_minute['Goodvibes']:.2f} own (goal ≤0.5)", end="")
if None not in whole.values():
    print(f", {whole['tembrik'] / whole['Goodvibes']:.2f} with the server")
else:
    print()

for label, path in (("starter catalogue", starter_timings), ("1000 stations", big_timings)):
    print(f"\ntembrik's breakdown, last run with the {label} (ms since the fork, CPU ms so far, step):")
    for line in open(path):
        if line.startswith("timing "):
            print("  " + line[7:].rstrip())
PY
