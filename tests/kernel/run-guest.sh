#!/bin/bash
# Boots Debian's packaged kernel in QEMU with a small initramfs (static
# busybox, the modules under test, the guest checks) and reads the results
# from its serial console: the amd64 kernel in qemu-system-x86_64 (KVM when
# /dev/kvm can be used, else TCG), the armmp kernel in qemu-system-arm on
# the "virt" machine (TCG).  Exit 0 when the guest reported its end, every
# check passed and nothing was left unreported.
#
#   run-guest.sh --flavour amd64|armmp --sdk DIR --modules DIR \
#                --test-modules DIR --helper PROG --init SCRIPT [--timeout SECONDS]
#
# DIR of --sdk is what scripts/setup.d/kernel.sh made (kernel, release,
# media modules); --modules holds dummy.ko and lenslink.ko, --test-modules
# the test modules (lenslink_test.ko, netdev_veto.ko, kind_taken.ko).
set -euo pipefail
export LC_ALL=C

flavour=amd64 sdk= modules= test_modules= helper= init= timeout_s=
while [ $# -gt 0 ]; do
  case "$1" in
    --flavour) flavour=$2; shift 2 ;;
    --sdk) sdk=$2; shift 2 ;;
    --modules) modules=$2; shift 2 ;;
    --test-modules) test_modules=$2; shift 2 ;;
    --helper) helper=$2; shift 2 ;;
    --init) init=$2; shift 2 ;;
    --timeout) timeout_s=$2; shift 2 ;;
    *) echo "run-guest: unknown argument $1" >&2; exit 2 ;;
  esac
done
case "$flavour" in
  amd64)
    qemu_name=qemu-system-x86_64 machine="" console=ttyS0
    busybox=$(command -v busybox) || { echo "run-guest: busybox-static is not installed" >&2; exit 1; } ;;
  armmp)
    qemu_name=qemu-system-arm machine="-M virt -cpu cortex-a15" console=ttyAMA0
    busybox=$sdk/busybox-armhf ;;
  *) echo "run-guest: unknown flavour $flavour" >&2; exit 2 ;;
esac
for need in "$sdk/vmlinuz-$flavour" "$sdk/release-$flavour" "$busybox" "$modules/dummy.ko" \
            "$modules/lenslink.ko" "$test_modules/lenslink_test.ko" \
            "$test_modules/netdev_veto.ko" "$test_modules/kind_taken.ko" "$helper" "$init"; do
  if [ ! -e "$need" ]; then
    echo "run-guest: missing $need (run scripts/setup.sh and build the kernel targets)" >&2
    exit 1
  fi
done
qemu=$(command -v $qemu_name) || { echo "run-guest: $qemu_name is not installed" >&2; exit 1; }
release=$(cat "$sdk/release-$flavour")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mods=$root/lib/modules/$release
mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,proc,sys,dev,tmp} "$mods/extra" \
         "$mods/kernel/drivers/media"
cp "$busybox" "$root/bin/busybox"
cp "$init" "$root/init"
cp "$helper" "$root/bin/kcheck"
chmod 755 "$root/init" "$root/bin/kcheck"
cp "$modules/dummy.ko" "$modules/lenslink.ko" "$test_modules/"*.ko "$mods/extra/"
cp "$sdk/modules-$flavour/"*.ko "$mods/kernel/drivers/media/"
(cd "$root" && find . | cpio -o -H newc --quiet) | gzip -1 > "$work/initrd.gz"

# boot ACCEL LIMIT [PROBE]: runs the guest; with PROBE seconds, gives up
# (status 200) when the kernel has printed nothing by then, which is how a
# /dev/kvm that exists but cannot run this guest shows.
boot() {
  local accel=$1 limit=$2 probe=${3:-0} pid waited=0
  rm -f "$work/serial.log"
  : > "$work/serial.log"
  timeout -k 5 "$limit" "$qemu" -nodefaults -no-user-config -display none \
    $machine $accel -m 512 -smp 2 -no-reboot -nic none \
    -kernel "$sdk/vmlinuz-$flavour" -initrd "$work/initrd.gz" \
    -append "console=$console panic=-1 oops=panic softlockup_panic=1 rdinit=/init" \
    -serial "file:$work/serial.log" -monitor none 2> "$work/qemu.err" &
  pid=$!
  if [ "$probe" -gt 0 ]; then
    while ! grep -q 'Linux version' "$work/serial.log" 2>/dev/null; do
      if ! kill -0 "$pid" 2>/dev/null; then break; fi
      if [ "$waited" -ge $((probe * 10)) ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        status=200
        return
      fi
      sleep 0.1
      waited=$((waited + 1))
    done
  fi
  set +e
  wait "$pid"
  status=$?
  set -e
}

status=0
if [ "$flavour" != amd64 ]; then
  echo "run-guest: $release under TCG"
  boot "-accel tcg" "${timeout_s:-300}"
elif [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
  echo "run-guest: $release under KVM"
  boot "-accel kvm -cpu host" "${timeout_s:-120}" 8
  if [ "$status" -eq 200 ] || { [ "$status" -ne 0 ] && grep -qi kvm "$work/qemu.err"; }; then
    echo "run-guest: the kernel did not start under KVM here; falling back to TCG"
    boot "-accel tcg" "${timeout_s:-300}"
  fi
else
  echo "run-guest: /dev/kvm is not usable here; $release under TCG (slower)"
  boot "-accel tcg" "${timeout_s:-300}"
fi

log=$work/serial.clean
tr -d '\r' < "$work/serial.log" > "$log" 2>/dev/null || : > "$log"
grep -v '^KTEST: PASS' "$log" | sed 's/^/guest| /' || true
sed -n 's/^KTEST: \(PASS\|FAIL\)/\1/p' "$log"
[ -s "$work/qemu.err" ] && sed 's/^/qemu| /' "$work/qemu.err"

end=$(sed -n 's/^KTEST: END passed=\([0-9]*\) failed=\([0-9]*\)$/\1 \2/p' "$log" | tail -n1)
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "run-guest: the guest did not finish within the time limit"
  exit 1
fi
if [ -z "$end" ]; then
  echo "run-guest: the guest ended (status $status) without reporting its end"
  exit 1
fi
read -r reported_pass reported_fail <<< "$end"
seen_pass=$(grep -c '^KTEST: PASS ' "$log" || true)
seen_fail=$(grep -c '^KTEST: FAIL ' "$log" || true)
echo "run-guest: guest checks: $seen_pass passing, $seen_fail failing"
if [ "$seen_pass" -ne "$reported_pass" ] || [ "$seen_fail" -ne "$reported_fail" ]; then
  echo "run-guest: the console lost result lines ($reported_pass/$reported_fail reported)"
  exit 1
fi
[ "$seen_fail" -eq 0 ] && [ "$seen_pass" -gt 0 ]
