#!/bin/bash
# The main job: the compiler driver on a sample command line.
set -uo pipefail
build="$1"
echo "== vexel with no input (expects a fatal error and status 1)"
"$build/vexel/vexel"
echo "exit status: $?"
