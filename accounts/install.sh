#!/bin/bash
# Installs the account-tools objects under PREFIX as lib/NAME.o, where the
# account package's build finds them to link into its programs.
# Usage: install.sh PREFIX NAME=OBJECT...
set -euo pipefail
prefix=$1
shift
mkdir -p "$prefix/lib"
for pair in "$@"; do
  name=${pair%%=*} object=${pair#*=}
  cp "$object" "$prefix/lib/$name.o.new"
  mv -f "$prefix/lib/$name.o.new" "$prefix/lib/$name.o"
done
