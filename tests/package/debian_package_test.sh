#!/usr/bin/env bash
# The Debian package as a user meets it. Needs root: it builds the package, installs it into the system with
# apt-get, checks its files, starts the installed engine from an empty folder (the first move must come from
# the book in the data folder), finds the manual page, lets the real xboard play two games with the engine
# started from the path against Fairy-Max, and removes the package again. The programs live in /usr/games,
# which Debian puts on its users' path (not on root's): added here as a user has it.
#   debian_package_test.sh <build folder> <source folder> <version>
set -euo pipefail
build="$(realpath "$1")"
source="$(realpath "$2")"
version="$3"
. "$(dirname "$0")/first_move.sh"

[ "$(id -u)" = 0 ] || fail "the package test installs into the system and needs root"
if dpkg -s zelkor >/dev/null 2>&1; then fail "a zelkor package is installed already; remove it first"; fi

work="$(mktemp -d "${TMPDIR:-/tmp}/zelkor-package.XXXXXX")"
cleanup() {
  apt-get remove -y -qq zelkor >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

cd "$build"
rm -f zelkor_*.deb
cpack -G DEB >"$work/cpack.out" || { cat "$work/cpack.out"; fail "cpack"; }
package="zelkor_${version}_$(dpkg --print-architecture).deb"
[ -f "$package" ] || fail "cpack made no $package"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$package" >"$work/apt.out" 2>&1 ||
  { cat "$work/apt.out"; fail "apt-get install"; }

export PATH="$PATH:/usr/games"
installed="$(dpkg -L zelkor)"
for file in /usr/games/zelkor /usr/games/zelkor-tools /usr/share/zelkor/Zelkor.book /usr/share/zelkor/openings.txt \
  /usr/share/man/man6/zelkor.6.gz /usr/share/man/man6/zelkor-tools.6.gz /usr/share/doc/zelkor/copyright \
  /usr/share/games/plugins/xboard/zelkor.eng /usr/share/games/plugins/logos/zelkor.png; do
  grep -qx "$file" <<<"$installed" || fail "the package does not hold $file"
  [ -f "$file" ] || fail "$file is not installed"
done
cmp -s /usr/share/zelkor/Zelkor.book "$source/share/Zelkor.book" || fail "the installed book differs"
[ "$(command -v zelkor)" = /usr/games/zelkor ] || fail "zelkor on the path is $(command -v zelkor)"
[ ! -e /usr/bin/zelkor ] && [ ! -e /usr/bin/zelkor-tools ] || fail "programs in /usr/bin"
# Debian's machine-readable copyright format, with the licence named as SPDX names it.
head -1 /usr/share/doc/zelkor/copyright | grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ||
  fail "the copyright file is not in the machine-readable format"
grep -qx "License: GPL-3.0-or-later" /usr/share/doc/zelkor/copyright || fail "the copyright file names no licence"
zelkor --help | grep -q "UCI" || fail "zelkor --help says nothing of UCI"
[ "$(zelkor --version)" = "Zelkor $version" ] || fail "zelkor --version: $(zelkor --version)"
[ "$(zelkor-tools --version)" = "zelkor-tools $version" ] || fail "zelkor-tools --version"

mkdir "$work/empty"
first_book_move zelkor "$work/empty"
man -w zelkor >/dev/null || fail "man -w zelkor finds no page"
zcat "$(man -w zelkor)" | grep -q "UCI" || fail "the manual page says nothing of UCI"
man -w zelkor-tools >/dev/null || fail "man -w zelkor-tools finds no page"

# xboard starts the engine by the name its plugin file gives, from the path, in a folder without a book.
command="$(sed -n 2p /usr/share/games/plugins/xboard/zelkor.eng)"
summary="$("$source/tools/match.sh" -g 2 -t 0:10 -e "$command" -b '' -k -o "$work/match" fairymax)"
echo "$summary"
cat "$work/match/games.txt"
grep -q ": 2 games, " <<<"$summary" || fail "xboard did not finish two games"
grep -q "unfinished" <<<"$summary" && fail "unfinished games"
# A loss on time counts against the engine only: on a loaded machine the opponent can be starved.
grep -q "illegal moves 0, false claims 0, crashes 0, losses on time [0-9]* (0 of them by zelkor)" <<<"$summary" ||
  fail "irregular game ends"
grep -q -- "-M: move(book): " "$work/match/zelkor/Zelkor.log" || fail "no book move in the games"
# xboard's -autoInstall (Debian's default) put the engine of the plugin file into its engine list.
sed -n '/^-firstChessProgramNames {/,/^}/p' "$work/match/xboardrc" | grep -qx "$command" ||
  fail "xboard did not list $command among its engines"

apt-get remove -y -qq zelkor >/dev/null 2>&1 || fail "apt-get remove"
if dpkg -s zelkor 2>/dev/null | grep -q '^Status: install'; then fail "the package is still installed"; fi
[ ! -e /usr/games/zelkor ] || fail "/usr/games/zelkor is still there"
echo "package $package: installed, played, removed"
