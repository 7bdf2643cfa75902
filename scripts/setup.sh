#!/bin/bash
# Installs every Debian package that the build and the tests need.  Fast when
# everything is present: the package lists are only refreshed when something
# is missing.  Components add their packages to PACKAGES below.
set -euo pipefail

# Several builds of the tree may set up at once; one at a time touches dpkg.
if [ -z "${PELMORA_SETUP_LOCKED:-}" ] && command -v flock >/dev/null 2>&1; then
  export PELMORA_SETUP_LOCKED=1
  exec flock /tmp/pelmora-setup.lock bash "$0" "$@"
fi

PACKAGES=(
  # build (clang below is the compiler; these are the C and C++ libraries
  # and headers it builds against)
  make libc6-dev libstdc++-12-dev cmake ninja-build pkg-config python3 git
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # process and namespace tools used by tests
  util-linux procps file
  # the target toolchain that the driver's phase programs stand on
  clang libclang-rt-14-dev binutils-arm-linux-gnueabihf qemu-user-static
  # the build compiler is clang too (see CMakeLists.txt); its sanitizer and
  # fuzzer runtimes come with libclang-rt-14-dev
  # installation wizard (ui/qt5) and its tests
  qtbase5-dev libqt5svg5 libssl-dev skalibs-dev libudev-dev libcap-dev
  libx11-dev libxkbfile-dev xvfb xauth
  # installation runner (ui/runner) tests: screenshots, a font, pseudo-terminals
  imagemagick x11-utils fonts-dejavu-core bsdutils
)

# Components list further packages in scripts/packages.d/<component>.txt, one
# name a line ('#' starts a comment), so each keeps its own list.
here="$(cd "$(dirname "$0")" && pwd)"
for list in "$here"/packages.d/*.txt; do
  [ -e "$list" ] || continue
  while read -r p _; do
    case "$p" in ""|"#"*) continue ;; esac
    PACKAGES+=("$p")
  done < "$list"
done

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Per-component set-up steps that are not packages (each is idempotent).
for step in "$here"/setup.d/*.sh; do
  [ -e "$step" ] || continue
  bash "$step"
done
