#!/bin/bash
# Checks what the built modules tell the kernel's module loader before they
# are ever loaded: their module information, that every kernel symbol they
# use carries a version checksum, and which entry points and exports they
# have, and that clang alone made them.  Reads the .ko files with objcopy
# and nm only.
#
#   check-modinfo.sh MODULE_DIR RELEASE_FILE   (the file holds e.g. 6.1.0-59-amd64)
set -uo pipefail
export LC_ALL=C
dir=$1 release=$(cat "$2") || exit 1
failures=0 passes=0

# Object tools for the modules' machine: the host's, or Debian's ARM ones.
tools=
if readelf -h "$dir/dummy.ko" 2>/dev/null | grep -q 'Machine:.*ARM'; then
  tools=arm-linux-gnueabihf-
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pass() { echo "PASS $1"; passes=$((passes + 1)); }
fail() { echo "FAIL $1: $2"; failures=$((failures + 1)); }

# The module's information strings, one "key=value" a line.
section() { ${tools}objcopy -O binary --only-section="$2" "$1" "$work/section" && cat "$work/section"; }
modinfo() { section "$1" .modinfo | tr '\0' '\n' | sed '/^$/d'; }

# has KO KEY=VALUE: the information holds exactly this line.
has() {
  if modinfo "$dir/$1.ko" | grep -qxF "$2"; then pass "$1 $2"; else fail "$1 $2" "missing"; fi
}

# Names in the __versions table: entries of a checksum (an unsigned long:
# 4 or 8 bytes by the ELF class) and a NUL-padded name, 64 bytes in all.
versioned() {
  local crc=8
  [ "$(od -An -tu1 -j4 -N1 "$1" | tr -d ' ')" = 1 ] && crc=4
  section "$1" __versions | python3 -c '
import sys
crc = int(sys.argv[1])
data = sys.stdin.buffer.read()
for i in range(0, len(data), 64):
    print(data[i + crc:i + 64].split(b"\0")[0].decode())' $crc
}

for m in dummy lenslink; do
  [ -e "$dir/$m.ko" ] || { fail "$m" "no $dir/$m.ko"; continue; }
  has $m "license=GPL"
  has $m "name=$m"
  if modinfo "$dir/$m.ko" | grep -q "^vermagic=$release SMP .*mod_unload modversions"; then
    pass "$m vermagic of $release with module versioning"
  else
    fail "$m vermagic" "$(modinfo "$dir/$m.ko" | grep ^vermagic=)"
  fi
  # Every symbol the loader must resolve has a checksum.
  missing=$(comm -23 <(${tools}nm -u "$dir/$m.ko" | awk '{print $2}' | sort -u) \
                     <(versioned "$dir/$m.ko" | sort -u) | tr '\n' ' ')
  if [ -z "$(${tools}nm -u "$dir/$m.ko")" ]; then
    fail "$m symbol versions" "no undefined symbols at all"
  elif [ -n "$missing" ]; then
    fail "$m symbol versions" "no checksum for $missing"
  else
    pass "$m symbol versions"
  fi
  # The compiler names itself in .comment: clang alone may be there.
  # (.comment is not loaded, so it is dumped whole rather than as an image.)
  rm -f "$work/comment"
  ${tools}objcopy --dump-section .comment="$work/comment" "$dir/$m.ko" "$work/copy" 2>/dev/null
  producers=$(tr '\0' '\n' < "$work/comment" 2>/dev/null | sed '/^$/d')
  others=$(printf '%s\n' "$producers" | grep -v 'clang version ' | tr '\n' ' ')
  if [ -z "$producers" ]; then
    fail "$m made by clang" "no .comment section"
  elif [ -n "$others" ]; then
    fail "$m made by clang" "also made by: $others"
  else
    pass "$m made by clang"
  fi
done

has dummy "alias=rtnl-link-dummy"
has dummy "depends="
has dummy "parm=numdummies:Number of dummy pseudo devices"
has dummy "parmtype=numdummies:int"
has lenslink "depends=mc"

# dummy has an entry and an exit; lenslink has neither and exports two
# functions.
syms() { ${tools}nm "$dir/$1.ko" | awk '{print $NF}'; }
for s in init_module cleanup_module; do
  if syms dummy | grep -qx $s; then pass "dummy has $s"; else fail "dummy has $s" "missing"; fi
  if syms lenslink | grep -qx $s; then fail "lenslink has no $s" "present"; else pass "lenslink has no $s"; fi
done
for s in fimc_find_remote_sensor __fimc_vidioc_querycap; do
  if syms lenslink | grep -qx "__ksymtab_$s"; then pass "lenslink exports $s"; else fail "lenslink exports $s" "not exported"; fi
done
if syms dummy | grep -q '^__ksymtab_'; then fail "dummy exports nothing" "exports found"; else pass "dummy exports nothing"; fi

echo "modinfo checks: $passes passing, $failures failing"
[ $failures -eq 0 ]
