#!/bin/sh
# Runs the reference evaluator over the positions of eval.tsv.
#   eval_data.sh <reference program> <eval.tsv>          fails unless the file is exactly what it computes
#   eval_data.sh <reference program> <eval.tsv> --write  rewrites the file (after adding or changing positions)
set -eu
program=$1
data=$2
computed=$(mktemp)
trap 'rm -f "$computed"' EXIT
"$program" < "$data" > "$computed"
if [ "${3:-}" = --write ]; then
  cp "$computed" "$data"
elif ! cmp -s "$computed" "$data"; then
  diff "$data" "$computed" | head -20
  echo "eval.tsv differs from what the reference evaluator computes" >&2
  exit 1
fi
