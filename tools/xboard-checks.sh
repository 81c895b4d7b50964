#!/usr/bin/env bash
# What a person gets in xboard, checked in three headless matches against Fairy-Max (tools/match.sh):
#   - fixed time per move (st 1, no pondering): zelkor's median move time at least half a second;
#   - a depth limit (sd 4): no comment in the saved games deeper than 4;
#   - an increment (level 0 1 1, pondering): the clock with a whole-second increment.
# In each match every game must end regularly (no illegal move, false claim, crash or loss on time by
# zelkor), every zelkor move out of the book must carry xboard's {score/depth time} comment, so xboard read
# its thinking, and xboard must have accepted every feature zelkor announced. Prints the summary lines of
# each match; the exit status is 1 when a check fails.
#
#   tools/xboard-checks.sh [-g games per match] [-n moves before a draw is adjudicated] [-e zelkor binary]
#                          [-o output folder]
#
# Defaults: 2 games of at most 60 moves each, build/zelkor, output in build/xboard-checks-<time>.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
games=2
drawAfter=60
engine="$root/build/zelkor"
output=""

while getopts "g:n:e:o:h" option; do
  case "$option" in
    g) games="$OPTARG" ;;
    n) drawAfter="$OPTARG" ;;
    e) engine="$(realpath "$OPTARG")" ;;
    o) output="$OPTARG" ;;
    *) sed -n '2,14s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
[ -n "$output" ] || output="$root/build/xboard-checks-$(date -u +%Y%m%dT%H%M%SZ)"
mkdir -p "$output"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

# Runs one match and checks its summary lines; extra checks come as a shell condition on the numbers.
check() {
  local name="$1" extra="$2"
  shift 2
  local folder="$output/$name"
  local lines
  lines="$("$root/tools/match.sh" -g "$games" -n "$drawAfter" -e "$engine" -o "$folder" "$@" fairymax)" ||
    { fail "$name: the match did not run"; return; }
  echo "$name: ${lines//$'\n'/$'\n'"$name: "}"
  local score thinking
  score="$(sed -n 1p <<<"$lines")"
  thinking="$(sed -n 2p <<<"$lines")"
  local played irregular
  played="$(sed -E 's/.*: ([0-9]+) games,.*/\1/' <<<"$score")"
  irregular="$(sed -E 's/.*\(([0-9]+) of them by .*/\1/' <<<"$score")"
  [ "$played" = "$games" ] || fail "$name: $played of $games games saved"
  grep -q "unfinished" <<<"$score" && fail "$name: unfinished games"
  [ "$irregular" = 0 ] || fail "$name: $irregular irregular game ends by zelkor"
  grep -q "illegal moves 0, false claims 0, crashes 0" <<<"$score" || fail "$name: an irregular game end"
  # The numbers of the thinking line, for the extra condition.
  local missing deepest median
  missing="$(sed -E 's/.* ([0-9]+) out of the book without a comment.*/\1/' <<<"$thinking")"
  deepest="$(sed -E 's/.*deepest comment depth ([0-9]+).*/\1/' <<<"$thinking")"
  median="$(sed -E 's/.*median move time ([0-9]+) ms.*/\1/' <<<"$thinking")"
  [ "$missing" = 0 ] || fail "$name: $missing moves out of the book without a comment"
  [ "$deepest" -gt 0 ] || fail "$name: no comment at all"
  (eval "$extra") || fail "$name: $extra (deepest $deepest, median $median ms)"
  # Every feature zelkor announced was accepted.
  local feature
  for feature in setboard ping sigint analyze colors memory nps myname done; do
    grep -q ">first : accepted $feature" "$folder/xboard.debug" || fail "$name: feature $feature not accepted"
  done
  ! grep -q ">first : rejected" "$folder/xboard.debug" || fail "$name: a feature was rejected"
}

check st1 '[ "$median" -ge 500 ]' -s 1 -q
check sd4 '[ "$deepest" -le 4 ]' -d 4 -q
check inc1 'true' -m 0 -t 1 -i 1

[ "$failures" = 0 ] || exit 1
echo "xboard checks passed"
