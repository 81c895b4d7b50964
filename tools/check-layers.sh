#!/usr/bin/env bash
# Fails when a layer folder includes a header of a folder above it. The engine's folders are layered so that
# each one can be read, tested and changed together with the folders below it alone; an include that climbs
# a layer would tie a low folder to the orchestration above it. tools/ and tests/ may include any layer.
# Usage: tools/check-layers.sh [source folder]   (default: the folder above this script)
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Bottom first: a folder may include itself and the folders before it.
layers="platform position movegen eval notation search book setup games engine"

# shellcheck disable=SC2086
grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' $layers \
    --include='*.h' --include='*.cpp' --include='*.in' |
  awk -v layers="$layers" '
    BEGIN { n = split(layers, order, " "); for (i = 1; i <= n; ++i) rank[order[i]] = i }
    {
      split($0, parts, ":"); file = parts[1]; line = parts[2]
      split(file, path, "/"); folder = path[1]
      included = $0; sub(/^[^"]*"/, "", included); sub(/\/.*/, "", included)
      if (included == "tools" || included == "tests" || rank[included] > rank[folder]) {
        print file ":" line ": " folder "/ includes " included "/, which is above it"
        ++faults
      }
    }
    END {
      if (faults) { print "layer check: " faults " include(s) climb a layer"; exit 1 }
      print "layer check: every include stays within its layer or below"
    }'
