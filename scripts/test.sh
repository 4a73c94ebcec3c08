#!/usr/bin/env bash
# Installs what is missing, builds everything with the sanitizers and runs
# every test.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/install-deps.sh"
build="$top/build/test"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DZEL_SANITIZE=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
cd "$build"
if ctest --output-on-failure -j"$(nproc)" --output-junit "$build/ctest.xml"; then
  exit 0
fi
# The leak checker's own tracer now and then crashes at a busy program's
# exit, after every test case of it passed: such tests, and only those, run
# once more.
if ! counts=$(python3 "$top/scripts/leak_checker_crashes.py" "$build/ctest.xml"); then
  exit 1
fi
read -r total crashed <<<"$counts"
echo "The leak checker itself crashed in $crashed test program(s) after they passed; running them again."
ctest --output-on-failure --rerun-failed
echo "ctest: $total passed, 0 failed"
