# Sourced by the install tests. first_book_move <engine> <folder>: starts the engine in the folder (which
# holds no book), asks it for the first move of a new game and fails unless the move came from the book.
first_book_move() {
  local engine="$1" folder="$2" output
  output="$(cd "$folder" && printf 'xboard\nprotover 2\nnew\ngo\nquit\n' | timeout 60 "$engine")" ||
    fail "$engine did not end cleanly"
  grep -q '^move ' <<<"$output" || fail "$engine sent no move: $output"
  if grep -q 'BOOK ERROR' <<<"$output"; then fail "$engine found no book: $output"; fi
  local move
  move="$(grep '^move ' <<<"$output" | head -1 | cut -d' ' -f2)"
  grep -q -- "-M: move(book): $move" "$folder/Zelkor.log" || fail "$engine's move $move was not a book move"
}

fail() {
  echo "FAILED: $*" >&2
  exit 1
}
