#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it: with the file
# given on the command line, or else with the sample structure.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
cmake --build "$top/build/release" -j"$(nproc)"
file="${1:-$top/data/samples/1ubq.pdb}"
exec "$top/build/release/app/zelmoranthe" "$file"
