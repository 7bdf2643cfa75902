#!/bin/bash
# Installs libqolm under PREFIX: the library as lib/libqolm.so.0.0 with the
# link lib/libqolm.so, the header include/qolm.h and the pkg-config file
# lib/pkgconfig/libqolm.pc (which finds the tree relative to itself).
# Usage: install.sh PREFIX LIBRARY SOURCE_DIR
set -euo pipefail
prefix=$1 library=$2 src=$3
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
cp "$library" "$prefix/lib/libqolm.so.0.0.new"
mv -f "$prefix/lib/libqolm.so.0.0.new" "$prefix/lib/libqolm.so.0.0"
ln -sfn libqolm.so.0.0 "$prefix/lib/libqolm.so"
cp "$src/include/qolm.h" "$prefix/include/qolm.h"
cp "$src/libqolm.pc" "$prefix/lib/pkgconfig/libqolm.pc"
