#!/usr/bin/env bash
# Plays a match between zelkor and another xboard engine through a headless xboard, colours alternating,
# pondering on, and prints one summary line: the score, how many games ended irregularly (an illegal
# move, a false claim, a crash, a loss on time), and how many of zelkor's moves carry xboard's
# {score/depth time} comment. The games are saved as PGN in the output folder, with xboard's debug log and
# the engine's log beside them.
#
#   tools/match.sh [-g games] [-t minutes[:seconds]] [-m moves per period] [-i increment in seconds]
#                  [-e zelkor binary] [-b book] [-o output folder] [-u] opponent
#
# Defaults: 20 games, 40 moves in 30 seconds, build/zelkor with share/Zelkor.book, output in build/.
# -u: zelkor speaks UCI, through polyglot (a UCI-to-xboard adapter) with the settings in polyglot.ini,
# which the script writes into zelkor's folder.
# The opponent is "fairymax", "phalanx" or any xboard engine command line.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
games=20
timeControl=0:30
movesPerPeriod=40
increment=-1  # none: moves per period in the time control
engine="$root/build/zelkor"
book="$root/share/Zelkor.book"
output=""
uci=""

usage() {
  sed -n '2,15s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

while getopts "g:t:m:i:e:b:o:uh" option; do
  case "$option" in
    g) games="$OPTARG" ;;
    t) timeControl="$OPTARG" ;;
    m) movesPerPeriod="$OPTARG" ;;
    i) increment="$OPTARG" ;;
    e) engine="$(realpath "$OPTARG")" ;;
    b) book="$(realpath "$OPTARG")" ;;
    o) output="$OPTARG" ;;
    u) uci=1 ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 1 ] || usage

# xboard and the Debian engines live in /usr/games, which is not always on the path.
export PATH="$PATH:/usr/games"
for program in xboard xvfb-run ${uci:+polyglot}; do
  command -v "$program" >/dev/null || { echo "match: $program is not installed" >&2; exit 1; }
done
[ -x "$engine" ] || { echo "match: no engine at $engine (build it first)" >&2; exit 1; }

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
[ -f "$book" ] && cp "$book" "$output/zelkor/Zelkor.book"
pgn="$output/games.pgn"
rm -f "$pgn"

firstEngine="$engine"
if [ -n "$uci" ]; then
  # polyglot starts zelkor in its folder and speaks UCI to it; its own log goes beside the games.
  cat >"$output/zelkor/polyglot.ini" <<EOF
[PolyGlot]
EngineDir = $output/zelkor
EngineCommand = $engine
Log = true
LogFile = $output/polyglot.log
[Engine]
OwnBook = true
EOF
  firstEngine="polyglot $output/zelkor/polyglot.ini"
fi

# xboard checks every move and claim, calls the flag itself, and stops endless games.
xvfb-run -a xboard -noGUI -popupExitMessage false \
  -fcp "$firstEngine" -fd "$output/zelkor" -scp "$opponent" -sd "$output/$opponentName" \
  -matchGames "$games" -mps "$movesPerPeriod" -tc "$timeControl" -inc "$increment" \
  -ponderNextMove true -testLegality true -testClaims true -autoCallFlag true -adjudicateDrawMoves 150 \
  -saveGameFile "$pgn" -pgnExtendedInfo true -debugMode true -nameOfDebugFile "$output/xboard.debug" \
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
    # The name in the PGN may be the program name or the one the engine gives itself ("Zelkor 1.0.0").
    zelkorWhite = index(tolower(white), tolower(zelkor)) > 0
    # Moves and the comments after them: how many moves of zelkor carry a {score/depth time} comment.
    text = movetext
    ply = 0
    byZelkorMove = 0
    while (match(text, /\{[^}]*\}|[^ \t{]+/)) {
      token = substr(text, RSTART, RLENGTH)
      text = substr(text, RSTART + RLENGTH)
      if (token ~ /^\{/) {
        if (byZelkorMove && token ~ /^\{[-+]?[#0-9.]+\/[0-9]+[ }]/) ++commented
        byZelkorMove = 0
        continue
      }
      if (token ~ /^[0-9]+\.+$/ || token ~ /^(1-0|0-1|1\/2-1\/2|\*)$/) continue
      ++ply
      byZelkorMove = (ply % 2 == 1) == zelkorWhite
      if (byZelkorMove) ++zelkorMoves
    }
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
    if (irregular != "" && index(tolower(loser), tolower(zelkor)) > 0) ++byZelkor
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
    printf "%s vs %s: %d games, +%d -%d =%d%s; illegal moves %d, false claims %d, crashes %d, losses on time %d (%d of them by %s); %d of %d %s moves commented\n",
           zelkor, opponent, games, wins, losses, draws, unfinished ? sprintf(", %d unfinished", unfinished) : "",
           illegal, falseClaims, crashes, timeLosses, byZelkor, zelkor, commented, zelkorMoves, zelkor
  }
' "$pgn"
