#!/usr/bin/env bash
# Times the conversions against pgn-extract on the same generated collection, runs alternating so that a
# busy machine hurts both sides alike, and prints the median wall-clock and CPU seconds of each.
#   bench/conversions.sh [zelkor-tools] [games] [runs]
set -euo pipefail
tools=$(realpath "${1:-build/zelkor-tools}")
games=${2:-10000}
runs=${3:-5}
extract=$(command -v pgn-extract || echo /usr/games/pgn-extract)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$tools" makegames "$games" games.pgn 1

# One timed run: appends "wall cpu" to the named list.
timed() {
  local list=$1
  shift
  /usr/bin/time -f "%e %U %S" -o time.txt "$@" >/dev/null 2>&1
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' time.txt >>"$list"
}
median() { sort -n -k"$2" "$1" | awk -v k="$2" '{ v[NR] = $k } END { print v[int((NR + 1) / 2)] }'; }

for ((i = 0; i < runs; i++)); do
  rm -f a.game a.pos
  timed ours-uci "$tools" pgn2game games.pgn a.game
  timed ours-pos "$tools" game2pos a.game a.pos
  timed theirs-uci "$extract" -s -Wuci -otheirs.txt games.pgn
  timed theirs-epd "$extract" -s -Wepd -otheirs.txt games.pgn
done
paste -d' ' ours-uci ours-pos | awk '{ printf "%.2f %.2f\n", $1 + $3, $2 + $4 }' >ours-both

printf '%-28s %10s %10s\n' "$games games, $runs runs" "wall (s)" "cpu (s)"
for list in ours-uci theirs-uci ours-both theirs-epd; do
  printf '%-28s %10s %10s\n' "$list" "$(median $list 1)" "$(median $list 2)"
done
uptime
