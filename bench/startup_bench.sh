#!/usr/bin/env bash
# Time from the program's start to its first drawn frame, as the program logs it ("First frame drawn N ms
# after start" in log.txt), over several runs on an Xvfb server of its own; each run is closed with Alt+F4.
# Usage: bench/startup_bench.sh [runs] (default 5), after a build of the default preset.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe=${MORVANE_EXE:-$root/build/default/morvane}
runs=${1:-5}
work=$(mktemp -d)
trap 'kill "$xpid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data"
exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$work/displayfd")" SDL_VIDEODRIVER=x11
cd "$work/data"
times=()
for run in $(seq "$runs"); do
  rm -f log.txt
  "$exe" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 600); do grep -q "First frame drawn" log.txt 2>/dev/null && break; sleep 0.05; done
  ms=$(grep -o "First frame drawn [0-9]*" log.txt | grep -o "[0-9]*$")
  times+=("$ms")
  echo "run $run: $ms ms"
  xdotool key --window "$(xdotool search --name '^Morvane$' | head -n1)" alt+F4
  wait "$pid"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "median: ${sorted[$(( ${#sorted[@]} / 2 ))]} ms"
