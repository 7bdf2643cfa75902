#!/bin/sh
# The driver's -wrapper for the target's vexel under qemu-arm: a phase
# program of the target's tree runs under qemu-arm too; the machine's own
# tools (the assembler, clang, the linker) that the tree links to run as
# they are.  Usage: run-target-phase.sh QEMU LOADER_ROOT STAGE PROGRAM ARGS...
qemu=$1 root=$2 stage=$3
shift 3
case "$(readlink -f "$1")" in
  "$(readlink -f "$stage")"/*) exec "$qemu" -L "$root" "$@" ;;
esac
exec "$@"
