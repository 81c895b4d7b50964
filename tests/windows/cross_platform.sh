#!/usr/bin/env bash
# The Windows build against the Linux build, through Wine: the same protocol lines, the same log lines, the
# same book and game files byte for byte, and the same bench signature; then the ZIP for Windows users.
#   tests/windows/cross_platform.sh <Linux build folder> <Windows build folder> <scratch folder>
# Wine runs with the WINEPREFIX and WINEDEBUG of the caller. Each Wine start costs a second or more, so every
# Windows program run here does as much as it can in one go.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
scratch=$3
data=$source_dir/tests/data
wine=${WINE:-wine}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
same_file() {  # same_file <what> <file> <file>
  if cmp -s "$2" "$3"; then echo "ok: $1"; else fail "$1 ($2 and $3 differ)"; fi
}

# Wine's own services start with the first Windows program and live on; started here with no pipe attached,
# they hold none of this script's pipes open.
$wine wineboot < /dev/null > /dev/null 2>&1

rm -rf "$scratch"
mkdir -p "$scratch"/linux "$scratch"/windows
scratch=$(cd "$scratch" && pwd)

# ---- A book made by each build's tool from the same opening line: one reply per position, so the session
# below knows the engine's book moves.
printf '1. e4 e5 2. Nf3 Nc6 3. Bb5 a6\n' > "$scratch/line.txt"
(cd "$scratch/linux" && "$linux/zelkor-tools" makebook ../line.txt Zelkor.book > makebook.out)
(cd "$scratch/windows" && $wine "$windows/zelkor-tools.exe" makebook ../line.txt Zelkor.book > makebook.out)
same_file "book made on Linux and on Windows" "$scratch/linux/Zelkor.book" "$scratch/windows/Zelkor.book"

# ---- A scripted xboard session through pipes: handshake, new, two book moves, a searched move (a mate in one,
# the same at any depth), quit. All input goes at once: the engine reads the next command only when it has
# answered the last. Pondering is off so that nothing runs after the last move. The Windows engine gets its
# lines with CR LF, as an interface on Windows sends them.
printf 'xboard\nprotover 2\nnew\neasy\nlevel 40 5 0\ne2e4\ng1f3\nforce\nsetboard %s\ntime 2000\notim 2000\ngo\nquit\n' \
  '6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1' > "$scratch/session.in"
sed 's/$/\r/' "$scratch/session.in" > "$scratch/session-crlf.in"
(cd "$scratch/linux" && cat ../session.in | "$linux/zelkor" | cat > session.out && mv Zelkor.log session.log)
(cd "$scratch/windows" && cat ../session-crlf.in | $wine "$windows/zelkor.exe" | cat > session.out &&
  mv Zelkor.log session.log)

# What both must have said, in this order: thinking lines depend on the speed and are left out.
expected_output="
feature done=0
feature setboard=1
feature ping=1
feature sigint=0
feature analyze=1
feature colors=0
feature memory=1
feature nps=0
feature smp=1
feature exclude=1
feature myname=\"$("$linux/zelkor" --version)\"
feature option=\"Move Overhead -spin 30 0 5000\"
feature option=\"MultiPV -spin 1 1 16\"
feature done=1
move e7e5
move b8c6
move a1a8
1-0 {Zelkor mates 1}"
for system in linux windows; do
  grep -v '^ ' "$scratch/$system/session.out" > "$scratch/$system/session.lines"
  if [ "$(cat "$scratch/$system/session.lines")" != "$expected_output" ]; then
    fail "session output on $system:"
    cat "$scratch/$system/session.out"
  fi
  # The main thread's log lines come in a fixed order; the worker's (clock readings, iterations) do not.
  grep -v -e '^--------------' -e '^-E: ' -e '^-FEN:' -e '^--- MATE' -e '^-PONDER' -e '^M-WAIT ' -e '^\*' \
    "$scratch/$system/session.log" > "$scratch/$system/log.lines" || true
done
same_file "session protocol lines" "$scratch/linux/session.lines" "$scratch/windows/session.lines"
same_file "session log lines" "$scratch/linux/log.lines" "$scratch/windows/log.lines"
for line in '::cmd:: quit' '-M: move(book): e7e5' '-M: move(book): b8c6' \
  "$(printf -- '-FEN:\t6k1/5ppp/8/8/8/8/5PPP/R5K1 w - -')"; do
  for system in linux windows; do
    grep -q -x -F -e "$line" "$scratch/$system/session.log" || fail "log on $system lacks: $line"
  done
done
if grep -q $'\r' "$scratch/windows/session.log"; then fail "log on Windows has CR LF line ends"; fi
grep -q -x -F 'setboard  6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1' "$scratch/windows/session.log" ||
  fail "setboard line sent with CR LF is not logged with LF"
grep -q -x -F 'feature done=1' "$scratch/windows/session.out" || fail "protocol lines on Windows end in CR LF"

# ---- Game files: each build converts the same PGN (and the Windows build also a CR LF copy of it); each
# game file goes back to PGN and to positions on both systems. Every pair must match byte for byte.
cp "$data/games.pgn" "$scratch/games.pgn"
sed 's/$/\r/' "$data/games.pgn" > "$scratch/games-crlf.pgn"
printf 'xboard\npgn2game ../games.pgn games.game\ngame2pgn games.game games.pgn\ngame2pos games.game games.pos\nquit\n' \
  > "$scratch/convert.in"
(cd "$scratch/linux" && "$linux/zelkor" < ../convert.in > convert.out)
printf '%s' "xboard
pgn2game ../games.pgn games.game
game2pgn games.game games.pgn
game2pos games.game games.pos
pgn2game ../games-crlf.pgn crlf.game
game2pgn ../linux/games.game from-linux.pgn
quit
" > "$scratch/convert-windows.in"
(cd "$scratch/windows" && $wine "$windows/zelkor.exe" < ../convert-windows.in > convert.out)
printf 'xboard\ngame2pgn ../windows/games.game from-windows.pgn\nquit\n' > "$scratch/convert-back.in"
(cd "$scratch/linux" && "$linux/zelkor" < ../convert-back.in > convert-back.out)

same_file "game file from Linux and from Windows" "$scratch/linux/games.game" "$scratch/windows/games.game"
same_file "game file from a CR LF PGN on Windows" "$scratch/linux/games.game" "$scratch/windows/crlf.game"
same_file "PGN from the game file on Linux and on Windows" "$scratch/linux/games.pgn" "$scratch/windows/games.pgn"
same_file "PGN of the Linux game file made on Windows" "$scratch/linux/games.pgn" "$scratch/windows/from-linux.pgn"
same_file "PGN of the Windows game file made on Linux" "$scratch/linux/games.pgn" "$scratch/linux/from-windows.pgn"
same_file "position file on Linux and on Windows" "$scratch/linux/games.pos" "$scratch/windows/games.pos"
[ -s "$scratch/linux/games.game" ] || fail "no games converted"
head -n "$(wc -l < "$scratch/linux/convert.out")" "$scratch/windows/convert.out" |
  cmp -s - "$scratch/linux/convert.out" || fail "conversion messages differ"

# ---- The bench signature: the same search, node for node.
linux_bench=$("$linux/zelkor-tools" bench | tail -n 1 | cut -d ' ' -f 1-3)
windows_bench=$($wine "$windows/zelkor-tools.exe" bench | tr -d '\r' | tail -n 1 | cut -d ' ' -f 1-3)
if [ "$linux_bench" = "$windows_bench" ]; then echo "ok: bench signature ($windows_bench)"; else
  fail "bench signature: Linux '$linux_bench', Windows '$windows_bench'"
fi

# ---- The ZIP for Windows users: the two programs, the book and the README in one folder; unpacked, the engine
# plays its first move from that book.
package=$(cd "$windows" && cpack -G ZIP -B "$scratch/zip" | sed -n 's/.*package: \(.*\.zip\) generated.*/\1/p')
if [ -f "$package" ]; then
  echo "ok: $(basename "$package")"
  (cd "$scratch/zip" && cmake -E tar xf "$package")
  folder=$scratch/zip/$(basename "$package" .zip)
  listing=$(cd "$folder" && ls | tr '\n' ' ')
  [ "$listing" = "README.txt Zelkor.book zelkor-tools.exe zelkor.exe " ] || fail "ZIP holds: $listing"
  printf 'xboard\nnew\ne2e4\nquit\n' | (cd "$folder" && $wine ./zelkor.exe > session.out)
  grep -q '^-M: move(book): ' "$folder/Zelkor.log" || fail "the unpacked engine played no book move"
else
  fail "no ZIP made"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures cross-platform check(s) failed; files in $scratch"
  exit 1
fi
echo "all cross-platform checks passed"
