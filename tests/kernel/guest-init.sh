#!/bin/busybox sh
# /init of the kernel-module test guest: loads and unloads the modules,
# runs the checks and prints one "KTEST: PASS name" or "KTEST: FAIL name:
# reason" line per check on the serial console, then "KTEST: END passed=P
# failed=F", and powers the guest off.  The host side (run-guest.sh) reads
# those lines.
export PATH=/bin:/sbin:/usr/bin:/usr/sbin
export LC_ALL=C

/bin/busybox mkdir -p /bin /sbin /usr/bin /usr/sbin
/bin/busybox --install -s
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Only emergencies on the console, so kernel messages do not split our
# lines; everything else is checked in the kernel log at the end.
dmesg -n 1

R=/tmp/results
: > $R
pass() { echo "KTEST: PASS $1" | tee -a $R; }
fail() { echo "KTEST: FAIL $1: $2" | tee -a $R; }
# check NAME COMMAND...: passes when the command succeeds.
check() {
  name=$1; shift
  if "$@" > /tmp/out 2>&1; then pass "$name"; else fail "$name" "$* => $(tr '\n' ' ' < /tmp/out)"; fi
}
# refuse NAME TEXT COMMAND...: passes when the command fails saying TEXT.
refuse() {
  name=$1; text=$2; shift 2
  if "$@" > /tmp/out 2>&1; then
    fail "$name" "$* succeeded"
  elif grep -q "$text" /tmp/out; then
    pass "$name"
  else
    fail "$name" "$* => $(tr '\n' ' ' < /tmp/out), want '$text'"
  fi
}
kcheck() { /bin/kcheck "$@" 2>&1 | tee -a $R; }

# A task stuck for 20 s (a lock never let go) panics the guest, which ends
# the run at once with that task's trace instead of at the time limit.
echo 20 > /proc/sys/kernel/hung_task_timeout_secs
echo 1 > /proc/sys/kernel/hung_task_panic

# No IPv6 on new devices: the stack would send router solicitations of its
# own through them and spoil the transmit counts.
echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6

M=/lib/modules/$(uname -r)
depmod
echo "guest: kernel $(uname -r), $(nproc) CPUs"

# ---- dummy ---------------------------------------------------------------
check load-numdummies-0 insmod $M/extra/dummy.ko numdummies=0
check module-loaded test -d /sys/module/dummy
check numdummies-not-in-sysfs test ! -e /sys/module/dummy/parameters/numdummies
kcheck absent dummy0
check link-kind-without-devices ip link add probe0 type dummy
kcheck devices probe0
check link-delete ip link del probe0
check unload-numdummies-0 rmmod dummy
check unloaded test ! -d /sys/module/dummy

check load-numdummies-3 insmod $M/extra/dummy.ko numdummies=3
kcheck devices dummy0 dummy1 dummy2
kcheck absent dummy3
kcheck features dummy0
kcheck newlink
check ip-add-good-address ip link add name ipgood address 02:00:00:00:00:01 type dummy
check ip-added-device-has-address grep -qx 02:00:00:00:00:01 /sys/class/net/ipgood/address
refuse ip-add-5-byte-address "Invalid argument" \
  ip link add name ipbad0 address 02:00:00:00:01 type dummy
refuse ip-add-multicast-address "Cannot assign requested address" \
  ip link add name ipbad1 address 01:00:5e:00:00:01 type dummy
refuse ip-add-zero-address "Cannot assign requested address" \
  ip link add name ipbad2 address 00:00:00:00:00:00 type dummy
kcheck absent ipbad0 ipbad1 ipbad2
kcheck hwaddr dummy1
kcheck mtu dummy2
kcheck xmit dummy0
kcheck xmit-concurrent dummy0
kcheck tstamp dummy1
kcheck carrier dummy2
check unload-numdummies-3 rmmod dummy
kcheck absent dummy0 dummy1 dummy2 ipgood

check load-numdummies-1 insmod $M/extra/dummy.ko numdummies=1
kcheck devices dummy0
kcheck absent dummy1
check unload-numdummies-1 rmmod dummy

# When one device cannot be registered, the load fails with that error and
# takes the devices made before it along; a later load works.
check arm-registration-veto insmod $M/extra/netdev_veto.ko name=dummy1
refuse load-fails-when-a-device-fails "Cannot allocate memory" \
  insmod $M/extra/dummy.ko numdummies=3
check registration-was-vetoed sh -c "test \$(cat /sys/module/netdev_veto/parameters/vetoed) -ge 1"
check failed-load-leaves-no-module test ! -d /sys/module/dummy
kcheck absent dummy0 dummy1 dummy2
check disarm-registration-veto rmmod netdev_veto
check load-after-failed-load insmod $M/extra/dummy.ko numdummies=2
kcheck devices dummy0 dummy1
check unload-after-failed-load rmmod dummy

# When the link kind is already taken, the load fails with that error and
# lets go of its locks: the next load, once the kind is free, works.
check take-link-kind insmod $M/extra/kind_taken.ko kind=dummy
refuse load-fails-when-kind-taken "File exists" insmod $M/extra/dummy.ko numdummies=2
check kind-taken-load-leaves-no-module test ! -d /sys/module/dummy
kcheck absent dummy0
check free-link-kind rmmod kind_taken
check load-after-kind-freed insmod $M/extra/dummy.ko numdummies=1
kcheck devices dummy0
check unload-after-kind-freed rmmod dummy

# Asking for the link kind loads the module through its alias; the default
# makes one device.
check autoload-by-link-kind ip link add auto0 type dummy
check autoloaded test -d /sys/module/dummy
kcheck devices dummy0 auto0
kcheck absent dummy1
check unload-autoloaded rmmod dummy
kcheck absent dummy0 auto0

# ---- lenslink ------------------------------------------------------------
refuse lenslink-needs-mc "nknown symbol" \
  insmod $M/extra/lenslink.ko
check modprobe-lenslink-loads-mc sh -c "modprobe lenslink && test -d /sys/module/mc"
check lenslink-exports-find-sensor grep -qw fimc_find_remote_sensor /proc/kallsyms
check lenslink-exports-querycap grep -qw __fimc_vidioc_querycap /proc/kallsyms
check load-lenslink-test modprobe lenslink_test
dmesg | sed -n 's/^.*lenslink_test: \(PASS\|FAIL\)/\1/p' | while read -r verdict rest; do
  case $verdict in
    PASS) pass "lenslink-$rest" ;;
    FAIL) fail "lenslink-${rest%%:*}" "${rest#*: }" ;;
  esac
done
check lenslink-test-finished sh -c "dmesg | grep -q 'lenslink_test: done [0-9]* passed, 0 failed'"
kcheck querycap /dev/video0 lens-driver-000 lens-driver-00000020
check unload-lenslink-test rmmod lenslink_test
check unload-lenslink sh -c "rmmod lenslink && test ! -d /sys/module/lenslink"

# ---- the kernel stayed healthy -------------------------------------------
# Taint bits: 4 machine check, 5 bad page, 7 oops, 9 warning, 14 soft lockup.
t=$(cat /proc/sys/kernel/tainted)
if [ $((t & (16 | 32 | 128 | 512 | 16384))) -eq 0 ]; then
  pass kernel-not-tainted-by-faults
else
  fail kernel-not-tainted-by-faults "tainted=$t"
fi
if dmesg | grep -E 'BUG:|WARNING:|Oops|general protection|Call Trace|UBSAN|refcount_t' > /tmp/out; then
  fail kernel-log-clean "$(head -n 5 /tmp/out | tr '\n' ' ')"
else
  pass kernel-log-clean
fi

echo "KTEST: END passed=$(grep -c 'KTEST: PASS' $R) failed=$(grep -c 'KTEST: FAIL' $R)"
poweroff -f
