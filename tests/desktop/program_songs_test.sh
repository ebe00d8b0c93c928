#!/usr/bin/env bash
# The real program with "record every song" ticked (choices.txt), on the local station whose title
# changes every 8 s: each song heard whole lands in the music folder (as xdg-user-dirs names it)
# under Tembrik/<station>, named by its title, 8 s long, tagged; the song joined in the middle and the
# one cut by Stop are not kept, and nothing half-written is left. Leaves the listing beside the test
# log. The station is opened and stopped through the media controls (MPRIS), as a media key would.
set -euo pipefail
program_dir=$1
out=$2
for need in PULSE_SERVER TEMBRIK_ICECAST_URL TEMBRIK_ICECAST_ADMIN TEMBRIK_ICECAST_SOURCE; do
  if [ -z "${!need:-}" ]; then
    if [ "${TEMBRIK_REQUIRE_FIXTURES:-0}" = 1 ]; then echo "no $need"; exit 1; fi
    echo "no $need: skipped"; exit 77
  fi
done
work=$(mktemp -d)
pid=
bus_pid=
feed_pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$feed_pid" ] && kill "$feed_pid" 2>/dev/null
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail=0
bad() { echo "FAIL: $*"; fail=1; }
wait_for() { # TRIES COMMAND...: retries every 0.1 s
  local n=$1; shift
  for _ in $(seq "$n"); do "$@" && return 0; sleep 0.1; done
  return 1
}
# The mount kept for this test, so that no other test's titles come between; icecast puts a title
# sent to it into the stream within 2000 bytes.
mount=/songs
title() {
  curl -s -f -o /dev/null --max-time 5 -u "$TEMBRIK_ICECAST_ADMIN" \
    "$TEMBRIK_ICECAST_URL/admin/metadata?mount=$mount&mode=updinfo&charset=UTF-8&song=$(printf %s "$1" | sed 's/ /%20/g')"
}
ffmpeg -nostdin -hide_banner -loglevel error -re -f lavfi -i "sine=frequency=500:sample_rate=44100" -ac 2 \
  -flush_packets 1 -c:a libmp3lame -b:a 128k -f mp3 -content_type audio/mpeg \
  "icecast://$TEMBRIK_ICECAST_SOURCE@${TEMBRIK_ICECAST_URL#http://}$mount" >"$work/ffmpeg.log" 2>&1 &
feed_pid=$!
wait_for 100 title "Joined Song" || { bad "the test's mount did not go on the air"; cat "$work/ffmpeg.log"; exit 1; }

mkdir -p "$work/program" "$work/config" "$work/music"
cp -r "$program_dir"/. "$work/program/"
rm -f "$work/program"/Stations/play*.txt
printf '%s\r\n%s\r\n0\r\n' "$TEMBRIK_ICECAST_URL$mount" "Local Tone FM" >"$work/program/Stations/play1.txt"
printf 'record_songs=1\nnotify_titles=0\n' >"$work/program/choices.txt"
printf 'XDG_MUSIC_DIR="%s"\n' "$work/music" >"$work/config/user-dirs.dirs"
export XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
read -r address bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS=$address

"$work/program/tembrik" >"$work/log" 2>&1 &
pid=$!
wait_for 300 playerctl -p tembrik status >/dev/null 2>&1 || { bad "no media controls"; cat "$work/log"; exit 1; }
playerctl -p tembrik next
wait_for 300 bash -c '[ "$(playerctl -p tembrik status 2>/dev/null)" = Playing ]' ||
  { bad "the station did not play"; cat "$work/log"; exit 1; }
sleep 2
for song in "Song One" "Song Two" "Song Three" "Song Four" "Cut Song"; do
  title "$song"
  sleep 8
done
sleep 1
playerctl -p tembrik stop
sleep 1

folder="$work/music/Tembrik/Local Tone FM"
{
  echo "songs kept in Music/Tembrik/Local Tone FM:"
  for f in "$folder"/*; do
    [ -e "$f" ] || continue
    seconds=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$f")
    tag=$(ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 "$f")
    printf '  %-16s %6.3f s  %7d bytes  title tag "%s"\n' "$(basename "$f")" "$seconds" "$(stat -c %s "$f")" "$tag"
  done
} | tee "$out"
for song in "Song One" "Song Two" "Song Three" "Song Four"; do
  f="$folder/$song.mp3"
  if [ ! -f "$f" ]; then bad "no $song.mp3"; continue; fi
  seconds=$(ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 "$f")
  # Each title reaches the stream up to one metadata interval (2000 bytes, 0.125 s) late, and the
  # titles are sent by a shell loop: 8 s ± 0.5 s.
  awk -v s="$seconds" 'BEGIN { exit !(s > 7.5 && s < 8.5) }' || bad "$song.mp3 lasts $seconds s"
  [ "$(ffprobe -v error -show_entries format_tags=title -of default=nw=1:nk=1 "$f")" = "$song" ] ||
    bad "$song.mp3 is not tagged with its title"
done
kept=$(find "$folder" -type f | wc -l)
[ "$kept" = 4 ] || bad "$kept files where the four whole songs were expected: $(ls "$folder")"
kill -0 "$pid" || bad "the program ended"
[ $fail = 0 ] || cat "$work/log"
exit $fail
