#!/bin/bash
# Real C projects that the tests build with vexel for the target: the source
# packages of Lua 5.4 and zlib from Debian 12, fetched with `apt-get source`
# (which checks every file against the signed Sources index) and unpacked
# once into build/project-sources/, outside the tree's own sources.  No
# compiler package and no build dependency is installed for them.
# A machine without network access gets no sources; the tests that need
# them then fail, saying so, and this step only warns.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
cache="$root/build/project-sources"
packages=(lua5.4 zlib)
# Set PELMORA_PROJECT_SOURCES to fetch other packages into the same cache
# (the preprocessing benchmark asks for sqlite3 this way).
if [ -n "${PELMORA_PROJECT_SOURCES:-}" ]; then
  read -r -a packages <<< "$PELMORA_PROJECT_SOURCES"
fi

have_all=1
for p in "${packages[@]}"; do
  [ -e "$cache/$p.ready" ] || have_all=0
done
[ "$have_all" = 1 ] && exit 0

. "$root/scripts/lib/deb-src.sh"
deb_src_enable || true

mkdir -p "$cache"
for p in "${packages[@]}"; do
  [ -e "$cache/$p.ready" ] && continue
  if ! apt-cache showsrc "$p" 2>/dev/null | grep -q '^Package:'; then
    $SUDO apt-get update -qq || true
  fi
  work="$(deb_src_workdir "$cache" "$p")"
  if deb_src_get "$work" "$work/log" "$p"; then
    dir="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
    rm -rf "${cache:?}/$p"
    mv "$dir" "$cache/$p"
    # The checked files (.dsc and tarballs) and apt's log stay next to the
    # tree.
    rm -rf "${cache:?}/$p.files"
    mkdir -p "$cache/$p.files"
    find "$work" -maxdepth 1 -type f -exec mv -t "$cache/$p.files" {} +
    rm -rf "$work"
    touch "$cache/$p.ready"
    echo "setup: $p sources ready in $cache/$p"
  else
    echo "setup: warning: could not fetch the $p sources" \
         "(the tests that build it will fail):" >&2
    sed 's/^/  /' "$work/log" >&2
    rm -rf "$work"
  fi
done
