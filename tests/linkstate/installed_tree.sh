#!/bin/bash
# Installs libqolm into a private prefix and checks it as
# a user of the installed tree meets it: the files and links, the
# shared-object name, what the library needs and exports, and a program
# built only through pkg-config that runs against it.
#   installed_tree.sh INSTALL_SH LIBRARY SOURCE_DIR C_COMPILER "EXTRA_CFLAGS"
set -euo pipefail
export LC_ALL=C
install_sh=$1 library=$2 src=$3 cc=$4 extra=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

"$install_sh" "$tmp/usr" "$library" "$src"
lib=$tmp/usr/lib
[ -f "$lib/libqolm.so.0.0" ] && [ ! -L "$lib/libqolm.so.0.0" ] || fail "no libqolm.so.0.0"
[ "$(readlink "$lib/libqolm.so")" = libqolm.so.0.0 ] || fail "libqolm.so does not link to libqolm.so.0.0"
[ -f "$tmp/usr/include/qolm.h" ] || fail "no header"
[ -f "$lib/pkgconfig/libqolm.pc" ] || fail "no pkg-config file"

dyn=$(readelf -d "$lib/libqolm.so.0.0")
grep -q 'Library soname: \[libqolm.so.0.0\]' <<<"$dyn" || fail "soname: $dyn"
# Only the C library (and, in a sanitizer build, the sanitizer runtimes).
needed=$(sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' <<<"$dyn" | sort | tr '\n' ' ')
allowed='^libc\.so\.6$'
[ -n "$extra" ] && allowed='^(libc\.so\.6|libasan\.so\.[0-9]+|libubsan\.so\.[0-9]+)$'
for n in $needed; do
  grep -Eq "$allowed" <<<"$n" || fail "needs $n (all: $needed)"
done
grep -qw libc.so.6 <<<"$needed" || fail "does not need the C library: $needed"
exported=$(nm -D --defined-only "$lib/libqolm.so.0.0" | awk '$2 ~ /^[TDBRW]$/ {print $3}' | sort | tr '\n' ' ')
[ "$exported" = "qolm_if_getstate qolm_if_link_event qolm_if_link_init " ] || fail "exports: $exported"

export PKG_CONFIG_PATH=$lib/pkgconfig
[ "$(pkg-config --modversion libqolm)" = 0.0 ] || fail "pkg-config version"
cat >"$tmp/use.c" <<'C'
#include <errno.h>
#include <qolm.h>
#include <stdio.h>
#include <unistd.h>
int main(void) {
  int fd = qolm_if_link_init(65536);
  errno = 0;
  int missing = qolm_if_getstate("qolm-none0");
  printf("%d %d %d %zu\n", qolm_if_getstate("lo") & QOLM_IF_EXISTS, missing,
         errno, sizeof(qolm_if_entry));
  return fd >= 0 && close(fd) == 0 ? 0 : 1;
}
C
# shellcheck disable=SC2086,SC2046
"$cc" $extra -Wall -Wextra -Werror -o "$tmp/use" "$tmp/use.c" $(pkg-config --cflags --libs libqolm)
out=$(LD_LIBRARY_PATH=$lib "$tmp/use") || fail "the program failed: $out"
[ "$out" = "1 0 0 20" ] || fail "the program printed: $out"
readelf -d "$tmp/use" | grep -q 'Shared library: \[libqolm.so.0.0\]' || fail "program does not need libqolm.so.0.0"
echo "installed tree checked"
