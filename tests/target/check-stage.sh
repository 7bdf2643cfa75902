#!/bin/bash
# Every file of the target tree that this build delivers is a musl,
# Thumb-2, hard-float ARM ELF file: EABI version 5, Thumb-2 code and VFP
# register arguments in its build attributes, the hard-float flag on the
# linked files (the assembler and ld -r leave that flag of a relocatable
# object to the final link; its attributes say hard-float), programs asking
# for musl's loader, and no library of another C library needed.
# Usage: check-stage.sh STAGE
set -uo pipefail
stage=$1
machine=armv7-sorvik-linux-musleabihf
programs=(usr/bin/vexel usr/bin/vexel-ar usr/bin/vexel-nm usr/bin/vexel-ranlib
          usr/bin/install usr/bin/test usr/bin/vscript-executor
          usr/bin/vscript-printowner
          "usr/libexec/vexel/$machine/13.3.0/vexcomp"
          "usr/libexec/vexel/$machine/13.3.0/linkgather"
          "usr/libexec/vexel/$machine/13.3.0/lto-relay")
libraries=(usr/lib/libqolm.so.0.0 usr/lib/libvarnelscript.so.0
           "usr/libexec/vexel/$machine/13.3.0/liblto_relay.so")
objects=(usr/lib/acct_line_parse.o usr/lib/authtok-batch.o
         usr/lib/idspan_alloc.o usr/lib/dirwipe.o usr/lib/daystamp.o
         usr/lib/qy-embed.o usr/lib/editor-main.o)
others=(usr/include/qolm.h usr/lib/pkgconfig/libqolm.pc usr/lib/libqolm.so)
failures=0
fail() {
  echo "$1: $2"
  failures=$((failures + 1))
}
# check_elf FILE [FLAGS]: FLAGS is the e_flags text it must show.
check_elf() {
  local f="$stage/$1" flags="${2:-Version5 EABI, hard-float ABI}" header attributes
  header=$(readelf -h "$f" 2>&1) || { fail "$1" "not an ELF file"; return; }
  grep -q 'Machine:.*ARM$' <<<"$header" || fail "$1" "not for ARM"
  grep -q "Flags:.*$flags" <<<"$header" || fail "$1" "not $flags"
  attributes=$(readelf -A "$f")
  grep -q 'Tag_THUMB_ISA_use: Thumb-2' <<<"$attributes" || fail "$1" "no Thumb-2"
  grep -q 'Tag_ABI_VFP_args: VFP registers' <<<"$attributes" ||
    fail "$1" "no VFP register arguments"
}
check_needed() {
  local needed
  needed=$(readelf -d "$stage/$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  while read -r lib; do
    case "$lib" in
      ""|libc.so|libvarnelscript.so.0) ;;
      *) fail "$1" "needs $lib" ;;
    esac
  done <<<"$needed"
}
for f in "${programs[@]}"; do
  check_elf "$f"
  check_needed "$f"
  readelf -l "$stage/$f" | grep -q 'Requesting program interpreter: /lib/ld-musl-armhf.so.1' ||
    fail "$f" "does not ask for the musl loader"
done
for f in "${libraries[@]}"; do
  check_elf "$f"
  check_needed "$f"
done
for f in "${objects[@]}"; do
  check_elf "$f" "Version5 EABI"
  readelf -h "$stage/$f" | grep -q 'Type:.*REL' || fail "$f" "not a relocatable object"
done
for f in "${others[@]}"; do
  [ -e "$stage/$f" ] || fail "$f" "missing"
done
[ "$failures" -eq 0 ] && echo "all $(( ${#programs[@]} + ${#libraries[@]} + ${#objects[@]} )) ELF files are musl Thumb-2 hard-float ARM files"
exit $((failures > 0))
