#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it with a sample
# structure.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build/release" -DCMAKE_BUILD_TYPE=Release -DZEL_TESTS=OFF -DZEL_BENCH=OFF >/dev/null
cmake --build "$top/build/release" -j"$(nproc)"
app="$top/build/release/app/zelmoranthe"
if [ -x "$app" ]; then
  exec "$app" "$top/data/samples/1ubq.pdb"
fi
echo "Built the engine library; the main window is not part of this build yet, so there is nothing to start."
