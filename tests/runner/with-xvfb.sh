#!/bin/bash
# Runs a command with DISPLAY set to a fresh Xvfb server on a free display,
# which is stopped afterwards.  Usage: with-xvfb.sh CMD...
set -euo pipefail
dir=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; wait $xvfb 2>/dev/null || true; rm -rf "$dir"' EXIT
# -displayfd picks a free display and reports it once the server listens.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -ac 3>"$dir/display" \
  >"$dir/log" 2>&1 &
xvfb=$!
for _ in $(seq 1 200); do
  [ -s "$dir/display" ] && break
  kill -0 $xvfb 2>/dev/null || { cat "$dir/log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$dir/display" ] || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$dir/display")"
status=0
"$@" || status=$?
exit $status
