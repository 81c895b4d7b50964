#!/usr/bin/env bash
# Plays a match between zelkor and another xboard engine through a headless xboard, colours alternating,
# and prints two summary lines: the score and how many games ended irregularly (an illegal move, a false
# claim, a crash, a loss on time); then what xboard made of zelkor's thinking: how many of its moves out of
# the book lack a {score/depth} comment in the PGN, the deepest depth in those comments, and the median
# time zelkor took for a move (from xboard's debug log); and a last line with the score and the Elo
# difference with its 95% error margin. The games are saved as PGN in the output folder, with xboard's debug
# log and the engine's log beside them.
#
#   tools/match.sh [-g games] [-t minutes[:seconds]] [-m moves per period] [-i increment in seconds]
#                  [-s seconds per move] [-d depth limit] [-n moves before a draw is adjudicated]
#                  [-q (no pondering)] [-e zelkor binary] [-b book] [-o output folder] [-u] [-k]
#                  [-c zelkor's threads] [-C the opponent's threads] opponent
#
# Defaults: 20 games, 40 moves in 30 seconds, pondering on, games adjudicated a draw after 150 moves,
# build/zelkor with share/Zelkor.book, output in build/. The opponent is "fairymax", "phalanx" or any
# xboard engine command line. -u: zelkor speaks UCI, through polyglot (a UCI-to-xboard adapter) with the
# settings in the polyglot.ini that the script writes into zelkor's folder. An engine given without a folder
# (-e zelkor) is the installed one, started from the path as xboard's engine list starts it; -b '' gives
# the engine no book in its folder, so it uses the one it finds itself. xboard reads its settings from the
# output folder and saves none; -k saves them there on exit (xboardrc), e.g. to see its engine list.
# The opponent "zelkor" is the same binary again (in a folder of its own, with the same book, through polyglot
# too under -u), named "opponent" in the games. -c and -C give each side its number of search threads: xboard
# sends one "cores" to both engines before every game, so each side's own number follows in its init string
# (after "new"), and under -u in its polyglot.ini as well. E.g. Threads 2 against Threads 1, no pondering:
#   tools/match.sh -u -q -g 200 -t 0:20 -c 2 -C 1 zelkor
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
games=20
timeControl=0:30
movesPerPeriod=40
increment=-1  # none: moves per period in the time control
secondsPerMove=""
depthLimit=""
drawAfter=150
ponder=true
engine="$root/build/zelkor"
book="$root/share/Zelkor.book"
output=""
uci=""
saveSettings=false

threads=""
opponentThreads=""

usage() {
  sed -n '2,26s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

while getopts "g:t:m:i:s:d:n:qe:b:o:ukc:C:h" option; do
  case "$option" in
    g) games="$OPTARG" ;;
    t) timeControl="$OPTARG" ;;
    m) movesPerPeriod="$OPTARG" ;;
    i) increment="$OPTARG" ;;
    s) secondsPerMove="$OPTARG" ;;
    d) depthLimit="$OPTARG" ;;
    n) drawAfter="$OPTARG" ;;
    q) ponder=false ;;
    e) engine="$OPTARG" ;;
    b) book="$OPTARG" ;;
    o) output="$OPTARG" ;;
    u) uci=1 ;;
    k) saveSettings=true ;;
    c) threads="$OPTARG" ;;
    C) opponentThreads="$OPTARG" ;;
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
if [[ "$engine" == */* ]]; then
  engine="$(realpath "$engine")"
  [ -x "$engine" ] || { echo "match: no engine at $engine (build it first)" >&2; exit 1; }
else
  command -v "$engine" >/dev/null || { echo "match: $engine is not on the path" >&2; exit 1; }
fi
[ -z "$book" ] || book="$(realpath "$book")"

self=""
case "$1" in
  zelkor) self=1; opponentName=opponent ;;
  fairymax) opponent="fairymax"; opponentName=fairymax ;;
  # Without learning, so that every match starts from the same program.
  phalanx) opponent="phalanx -l-"; opponentName=phalanx ;;
  *) opponent="$1"; opponentName="$(basename "${1%% *}")" ;;
esac
[ -n "$self" ] || command -v "${opponent%% *}" >/dev/null || { echo "match: ${opponent%% *} is not installed" >&2; exit 1; }

if [ -z "$output" ]; then
  output="$root/build/match-$opponentName-$(date -u +%Y%m%dT%H%M%SZ)"
fi
mkdir -p "$output"
output="$(realpath "$output")"
# Each engine runs in a folder of its own: zelkor finds its book there and writes its log there.
mkdir -p "$output/zelkor" "$output/$opponentName"
if [ -n "$book" ] && [ -f "$book" ]; then
  cp "$book" "$output/zelkor/Zelkor.book"
  if [ -n "$self" ]; then cp "$book" "$output/$opponentName/Zelkor.book"; fi
fi
pgn="$output/games.pgn"
rm -f "$pgn"

# The command that starts zelkor in the folder given: directly, or under -u through polyglot, which starts
# it there and speaks UCI to it (with the polyglot.ini written into that folder; its log beside the games).
zelkorCommand() {
  local folder="$1" logName="$2" engineThreads="$3"
  if [ -z "$uci" ]; then
    echo "$engine"
    return
  fi
  cat >"$folder/polyglot.ini" <<EOF
[PolyGlot]
EngineDir = $folder
EngineCommand = $engine
Log = true
LogFile = $output/$logName
[Engine]
OwnBook = true
${engineThreads:+Threads = $engineThreads}
EOF
  echo "polyglot $folder/polyglot.ini"
}
firstEngine="$(zelkorCommand "$output/zelkor" polyglot.log "$threads")"
if [ -n "$self" ]; then
  opponent="$(zelkorCommand "$output/$opponentName" polyglot-opponent.log "$opponentThreads")"
fi

# Each side's own number of threads after xboard's "cores" (xboard's default init string, then "cores N"),
# and names that tell the two apart in the games when zelkor plays itself.
extra=()
[ -n "$threads" ] && extra+=(-firstInitString "new\nrandom\ncores $threads\n")
[ -n "$opponentThreads" ] && extra+=(-secondInitString "new\nrandom\ncores $opponentThreads\n")
if [ -n "$self" ]; then
  extra+=(-fn "$(basename "$engine")${threads:+ threads $threads}" -sn "$opponentName${opponentThreads:+ threads $opponentThreads}")
fi

# A fixed time per move or a depth limit replaces or joins the clock; xboard sends "st" and "sd".
limits=()
[ -n "$secondsPerMove" ] && limits+=(-searchTime "0:$(printf '%02d' "$secondsPerMove")")
[ -n "$depthLimit" ] && limits+=(-searchDepth "$depthLimit")

# xboard checks every move and claim, calls the flag itself, and stops endless games. With extended
# information every move that came with thinking lines gets a {score/depth time} comment. xboard finds the
# user's settings file through the password database, whatever HOME says: its settings file is named here,
# in the output folder, and nothing is saved unless -k asks for it (then there too).
xvfb-run -a xboard -noGUI -popupExitMessage false \
  -settingsFile "$output/xboardrc" -saveSettingsFile "$output/xboardrc" -saveSettingsOnExit "$saveSettings" \
  -fcp "$firstEngine" -fd "$output/zelkor" -scp "$opponent" -sd "$output/$opponentName" \
  -matchGames "$games" -mps "$movesPerPeriod" -tc "$timeControl" -inc "$increment" "${limits[@]}" "${extra[@]}" \
  -ponderNextMove "$ponder" -testLegality true -testClaims true -autoCallFlag true \
  -adjudicateDrawMoves "$drawAfter" -pgnExtendedInfo true \
  -saveGameFile "$pgn" -debugMode true -nameOfDebugFile "$output/xboard.debug" \
  </dev/null >"$output/xboard.out" 2>&1 || true

[ -f "$pgn" ] || { echo "match: xboard saved no games (see $output/xboard.out)" >&2; exit 1; }

# One line per game into games.txt, the summary line to standard output. A game's last comment is the
# reason xboard gives for its end.
awk -v zelkor="$(basename "$engine" | tr 'A-Z' 'a-z')" -v opponent="$opponentName" -v details="$output/games.txt" \
  -v score="$output/score.txt" '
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
    zelkorWhite = index(tolower(white), zelkor) > 0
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
    if (irregular != "" && index(tolower(loser), zelkor) > 0) ++byZelkor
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
    printf "%d\t%d\t%d\n", wins, draws, losses > score
  }
' "$pgn"

# The engine's moves in the saved games: those without a comment (book moves, which come first in a game,
# and any move whose thinking xboard could not read) and the depths in the comments.
awk -v zelkor="$(basename "$engine" | tr 'A-Z' 'a-z')" '
  function finish(   text, n, i, word, side, ply, lastEngineMove) {
    if (movetext == "") return
    text = movetext
    gsub(/\{/, " { ", text); gsub(/\}/, " } ", text)
    n = split(text, words, /[ \t]+/)
    ply = 0; inComment = 0; engineMove = 0
    for (i = 1; i <= n; ++i) {
      word = words[i]
      if (word == "") continue
      if (word == "{") { inComment = 1; comment = ""; continue }
      if (word == "}") {
        inComment = 0
        if (engineMove && match(comment, /^ *[-+]?[0-9.#M]+\/[0-9]+/)) {
          commented[engineMove] = 1
          depth = substr(comment, RSTART, RLENGTH); sub(/.*\//, "", depth)
          if (depth + 0 > deepest) deepest = depth + 0
        }
        continue
      }
      if (inComment) { comment = comment " " word; continue }
      if (word ~ /^[0-9]+\.+$/ || word ~ /^(1-0|0-1|1\/2-1\/2|\*)$/) continue
      side = ply % 2 == 0 ? "white" : "black"
      ++ply
      engineMove = (side == "white" && zelkorWhite) || (side == "black" && !zelkorWhite) ? ++moves : 0
    }
    # Uncommented moves at the start of a game are book moves; any later one is a fault.
    for (i = firstMove; i <= moves; ++i) {
      if (i in commented) break
      ++leading
    }
    for (; i <= moves; ++i) if (!(i in commented)) ++missing
    movetext = ""
  }
  /^\[White "/ { finish(); firstMove = moves + 1; zelkorWhite = index(tolower($0), zelkor) > 0; next }
  /^\[/ { next }
  { movetext = movetext " " $0 }
  END {
    finish()
    printf "%d\t%d\t%d\t%d\n", moves, leading, missing, deepest
  }
' "$pgn" >"$output/comments.txt"
read -r engineMoves leadingUncommented missingComments deepest <"$output/comments.txt"
bookMoves=$(grep -c -e '-M: move(book): ' "$output/zelkor/Zelkor.log" || true)

# From xboard's debug log: the milliseconds between the last line xboard sent to zelkor and its move.
medianMs=$(awk '
  / >first : / { split($0, parts, " "); sent = parts[1] }
  / <first : move / { split($0, parts, " "); print parts[1] - sent }
' "$output/xboard.debug" | sort -n | awk '{ times[NR] = $1 } END { print NR ? times[int((NR + 1) / 2)] : 0 }')

printf "%s thinking: %d moves, %d book moves (%d uncommented at the starts of games), %d out of the book without a comment, deepest comment depth %d, median move time %d ms\n" \
  "$(basename "$engine")" "$engineMoves" "$bookMoves" "$leadingUncommented" "$missingComments" "$deepest" "$medianMs"

# The score of the finished games and the Elo difference it stands for, with the 95% margin of the mean score
# (each game a draw from wins, draws and losses in the proportions seen) carried over to Elo.
awk -v zelkor="$(basename "$engine")" -v opponent="$opponentName" '
  function elo(score) { return -400 * log(1 / score - 1) / log(10) }
  {
    wins = $1; draws = $2; losses = $3; n = wins + draws + losses
    if (n == 0) { printf "%s score: no finished game\n", zelkor; exit }
    mean = (wins + draws / 2) / n
    variance = (wins * (1 - mean) ^ 2 + draws * (0.5 - mean) ^ 2 + losses * mean ^ 2) / n
    margin = 1.959964 * sqrt(variance / n)
    if (mean <= 0 || mean >= 1) text = sprintf("Elo %s", mean >= 1 ? "+inf" : "-inf")
    else if (mean - margin <= 0 || mean + margin >= 1) text = sprintf("Elo %+.1f +/- inf", elo(mean))
    else text = sprintf("Elo %+.1f +/- %.1f", elo(mean), (elo(mean + margin) - elo(mean - margin)) / 2)
    printf "%s score against %s: W %d D %d L %d, %.1f of %d (%.1f%% +/- %.1f%%), %s (95%%)\n",
           zelkor, opponent, wins, draws, losses, wins + draws / 2, n, 100 * mean, 100 * margin, text
  }
' "$output/score.txt"
