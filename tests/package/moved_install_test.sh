#!/usr/bin/env bash
# An installation moved as a whole to another folder still finds its book: install into a temporary prefix,
# move it, and start the moved engine from an empty folder. A book in the working directory comes first.
# No root needed.
#   moved_install_test.sh <build folder> <folder of the programs under the prefix>
set -euo pipefail
build="$1"
programs="$2"
. "$(dirname "$0")/first_move.sh"

work="$(mktemp -d "${TMPDIR:-/tmp}/zelkor-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/first" >/dev/null
mv "$work/first" "$work/moved"
mkdir "$work/empty"
[ -f "$work/moved/share/zelkor/Zelkor.book" ] || fail "no book in the installed data folder"
first_book_move "$work/moved/$programs/zelkor" "$work/empty"
"$work/moved/$programs/zelkor" --help | grep -qF "$work/moved/share/zelkor" || fail "--help names another data folder"

# The installed book never opens with b2b3; a book of that one line in the working directory must win.
mkdir "$work/own"
echo "1. b3" >"$work/own/line.txt"
"$work/moved/$programs/zelkor-tools" makebook "$work/own/line.txt" "$work/own/Zelkor.book" >/dev/null
first_book_move "$work/moved/$programs/zelkor" "$work/own"
grep -q -- "-M: move(book): b2b3" "$work/own/Zelkor.log" || fail "the working directory's book was not used"
echo "moved installation: book move from $work/moved/share/zelkor"
