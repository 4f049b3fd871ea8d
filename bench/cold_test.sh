#!/usr/bin/env bash
# Times what CI pays: ./test on a fresh clone with the compiler cache off, on two cores.
#
#   bench/cold_test.sh [cores, default 0,1] [revision, default HEAD]
#
# Prints the build and the test minutes separately (./test builds, then runs ctest; the second ./test finds
# nothing to build and only runs the tests) and the machine's load before and after, since a loaded machine
# stretches both.
set -euo pipefail
cores=${1:-0,1}
rev=${2:-HEAD}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git -C "$src" worktree add --detach "$work/clone" "$rev" >/dev/null 2>&1 || git clone -q "$src" "$work/clone"
cd "$work/clone"
export CCACHE_DISABLE=1
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)   cores: $cores"
start=$(date +%s)
taskset -c "$cores" bash -c 'scripts/install-deps && cmake --preset default >/dev/null && cmake --build --preset default' \
  >"$work/build.log" 2>&1 || { tail -30 "$work/build.log"; exit 1; }
built=$(date +%s)
taskset -c "$cores" ./test >"$work/test.log" 2>&1 || { tail -30 "$work/test.log"; echo "tests failed"; }
done_at=$(date +%s)
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"
grep -E "tests passed|tests failed" "$work/test.log" || true
awk -v b=$((built - start)) -v t=$((done_at - built)) \
  'BEGIN { printf "build %.1f min, tests %.1f min, total %.1f min\n", b / 60, t / 60, (b + t) / 60 }'
git -C "$src" worktree remove --force "$work/clone" >/dev/null 2>&1 || true
