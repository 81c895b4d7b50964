#!/usr/bin/env bash
# Makes the README's picture of zelkor in xboard: xboard, on a virtual display, analyses a middlegame
# position with zelkor, its engine-output pane open; after a few seconds of thinking the whole screen is
# saved as a small PNG (32 colours).
#
#   tools/xboard-screenshot.sh [-e zelkor binary] [-s seconds of analysis] [output.png]
#
# Defaults: build/zelkor, 8 seconds, docs/xboard-thinking.png.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
engine="$root/build/zelkor"
seconds=8
while getopts "e:s:h" option; do
  case "$option" in
    e) engine="$(realpath "$OPTARG")" ;;
    s) seconds="$OPTARG" ;;
    *) sed -n '2,8s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
picture="$(realpath -m "${1:-$root/docs/xboard-thinking.png}")"

export PATH="$PATH:/usr/games"
for program in xboard xvfb-run import convert xdotool; do
  command -v "$program" >/dev/null || { echo "xboard-screenshot: $program is not installed" >&2; exit 1; }
done
[ -x "$engine" ] || { echo "xboard-screenshot: no engine at $engine (build it first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
echo "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP1QBPPP/R3KB1R w KQ - 0 9" >"$work/position.fen"
# With its book beside it the engine has nothing to complain about when xboard starts a game.
[ -f "$root/share/Zelkor.book" ] && cp "$root/share/Zelkor.book" "$work/Zelkor.book"

# Inside the virtual display: xboard in analysis mode with the engine-output pane, then the picture.
cat >"$work/inside.sh" <<INSIDE
set -e
xboard -fcp "$engine" -fd "$work" -loadPositionFile "$work/position.fen" -initialMode Analysis \\
  -engineOutputUp true -showThinking true -saveSettingsOnExit false \\
  -settingsFile "$work/xboardrc" -popupExitMessage false >"$work/xboard.out" 2>&1 &
xboardId=\$!
sleep 2
# xboard greets a new user with a note over the board; a click on it takes it away.
board=\$(xdotool search --onlyvisible --name 'position.fen' | head -1)
[ -n "\$board" ] && xdotool mousemove --window "\$board" 200 280 click 1
# Without a window manager both windows open in the top left corner: the engine output goes beside the board.
pane=\$(xdotool search --onlyvisible --name 'Engine output' | head -1)
[ -n "\$pane" ] && xdotool windowmove "\$pane" 430 0 windowsize "\$pane" 470 300
sleep "$seconds"
import -window root "$work/screen.png"
kill \$xboardId
wait \$xboardId 2>/dev/null || true
INSIDE
xvfb-run -a -s "-screen 0 900x492x24" bash "$work/inside.sh"
# A palette of 32 colours keeps the picture small.
convert "$work/screen.png" +dither -colors 32 -strip "PNG8:$picture"
echo "xboard-screenshot: $picture ($(stat -c %s "$picture") bytes)"
