#!/usr/bin/env bash
# Plays a match between zelkor and another xboard engine through a headless xboard, colours alternating,
# pondering on, and prints one summary line: the score, and how many games ended irregularly (an illegal
# move, a false claim, a crash, a loss on time). The games are saved as PGN in the output folder, with
# xboard's debug log and the engine's log beside them.
#
#   tools/match.sh [-g games] [-t minutes[:seconds]] [-m moves per period] [-i increment in seconds]
#                  [-e zelkor binary] [-b book] [-o output folder] opponent
#
# Defaults: 20 games, 40 moves in 30 seconds, build/zelkor with share/Zelkor.book, output in build/.
# The opponent is "fairymax", "phalanx" or any xboard engine command line. An engine given without a folder
# (-e zelkor) is the installed one, started from the path as xboard's engine list starts it; -b '' gives
# the engine no book in its folder, so it uses the one it finds itself.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
games=20
timeControl=0:30
movesPerPeriod=40
increment=-1  # none: moves per period in the time control
engine="$root/build/zelkor"
book="$root/share/Zelkor.book"
output=""

usage() {
  sed -n '2,15s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

while getopts "g:t:m:i:e:b:o:h" option; do
  case "$option" in
    g) games="$OPTARG" ;;
    t) timeControl="$OPTARG" ;;
    m) movesPerPeriod="$OPTARG" ;;
    i) increment="$OPTARG" ;;
    e) engine="$OPTARG" ;;
    b) book="$OPTARG" ;;
    o) output="$OPTARG" ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || usage

# xboard and the Debian engines live in /usr/games, which is not always on the path.
export PATH="$PATH:/usr/games"
for program in xboard xvfb-run; do
  command -v "$program" >/dev/null || { echo "match: $program is not installed" >&2; exit 1; }
done
if [[ "$engine" == */* ]]; then
  engine="$(realpath "$engine")"
  [ -x "$engine" ] || { echo "match: no engine at $engine (build it first)" >&2; exit 1; }
else
  command -v "$engine" >/dev/null || { echo "match: $engine is not on the path" >&2; exit 1; }
fi
[ -z "$book" ] || book="$(realpath "$book")"

case "$1" in
  fairymax) opponent="fairymax"; opponentName=fairymax ;;
  # Without learning, so that every match starts from the same program.
  phalanx) opponent="phalanx -l-"; opponentName=phalanx ;;
  *) opponent="$1"; opponentName="$(basename "${1%% *}")" ;;
esac
command -v "${opponent%% *}" >/dev/null || { echo "match: ${opponent%% *} is not installed" >&2; exit 1; }

if [ -z "$output" ]; then
  output="$root/build/match-$opponentName-$(date -u +%Y%m%dT%H%M%SZ)"
fi
mkdir -p "$output"
output="$(realpath "$output")"
# Each engine runs in a folder of its own: zelkor finds its book there and writes its log there.
mkdir -p "$output/zelkor" "$output/$opponentName"
if [ -n "$book" ] && [ -f "$book" ]; then cp "$book" "$output/zelkor/Zelkor.book"; fi
pgn="$output/games.pgn"
rm -f "$pgn"

# xboard checks every move and claim, calls the flag itself, and stops endless games. Its settings are read
# from and saved to the output folder, never to the user's own settings file.
xvfb-run -a xboard -noGUI -popupExitMessage false \
  -settingsFile "$output/xboardrc" -saveSettingsFile "$output/xboardrc" \
  -fcp "$engine" -fd "$output/zelkor" -scp "$opponent" -sd "$output/$opponentName" \
  -matchGames "$games" -mps "$movesPerPeriod" -tc "$timeControl" -inc "$increment" \
  -ponderNextMove true -testLegality true -testClaims true -autoCallFlag true -adjudicateDrawMoves 150 \
  -saveGameFile "$pgn" -debugMode true -nameOfDebugFile "$output/xboard.debug" \
  </dev/null >"$output/xboard.out" 2>&1 || true

[ -f "$pgn" ] || { echo "match: xboard saved no games (see $output/xboard.out)" >&2; exit 1; }

# One line per game into games.txt, the summary line to standard output. A game's last comment is the
# reason xboard gives for its end.
awk -v zelkor="$(basename "$engine")" -v opponent="$opponentName" -v details="$output/games.txt" '
  function finish(   text, reason, irregular, loser) {
    if (white == "" && black == "") return
    text = movetext
    reason = ""
    while (match(text, /\{[^}]*\}/)) {
      reason = substr(text, RSTART + 1, RLENGTH - 2)
      text = substr(text, RSTART + RLENGTH)
    }
    text = movetext
    gsub(/\{[^}]*\}/, " ", text)
    plies = 0
    n = split(text, words, /[ \t]+/)
    for (i = 1; i <= n; ++i) if (words[i] != "" && words[i] !~ /^[0-9]+\.+$/ && words[i] !~ /^(1-0|0-1|1\/2-1\/2|\*)$/) ++plies
    ++games
    zelkorWhite = index(white, zelkor) > 0
    if (result == "1/2-1/2") ++draws
    else if (result == "1-0") { if (zelkorWhite) ++wins; else ++losses }
    else if (result == "0-1") { if (zelkorWhite) ++losses; else ++wins }
    else ++unfinished
    loser = (result == "1-0") ? black : (result == "0-1") ? white : ""
    lowered = tolower(reason)
    irregular = ""
    if (lowered ~ /illegal/) { ++illegal; irregular = "illegal move" }
    else if (lowered ~ /false|claim/) { ++falseClaims; irregular = "false claim" }
    else if (lowered ~ /crash|exit|disconnect|terminat|stall|forfeit|error/) { ++crashes; irregular = "crash" }
    else if (lowered ~ /on time|time forfeit|flag/) { ++timeLosses; irregular = "loss on time" }
    if (irregular != "" && index(loser, zelkor) > 0) ++byZelkor
    printf "%d. %s - %s %s {%s} %d plies%s\n", games, white, black, result, reason, plies,
           irregular == "" ? "" : "  <-- " irregular >> details
    white = black = result = movetext = ""
  }
  /^\[White "/ { finish(); sub(/^\[White "/, ""); sub(/"\]$/, ""); white = $0; next }
  /^\[Black "/ { sub(/^\[Black "/, ""); sub(/"\]$/, ""); black = $0; next }
  /^\[Result "/ { sub(/^\[Result "/, ""); sub(/"\]$/, ""); result = $0; next }
  /^\[/ { next }
  { movetext = movetext " " $0 }
  END {
    finish()
    printf "%s vs %s: %d games, +%d -%d =%d%s; illegal moves %d, false claims %d, crashes %d, losses on time %d (%d of them by %s)\n",
           zelkor, opponent, games, wins, losses, draws, unfinished ? sprintf(", %d unfinished", unfinished) : "",
           illegal, falseClaims, crashes, timeLosses, byZelkor, zelkor
  }
' "$pgn"
