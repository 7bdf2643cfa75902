#!/bin/bash
# Shared by the set-up steps that fetch Debian source packages (sourced, not
# run; kept out of setup.d/ so that setup.sh does not run it as a step).
# `apt-get source` checks every file it fetches against the signed Sources
# index.

SUDO=
[ "$(id -u)" -ne 0 ] && SUDO=sudo

# deb_src_enable: names Debian's source index for bookworm main, signed by
# the archive key that the binary index already uses.  Succeeds when it had
# to write the entry (the caller may then refresh the index), fails when the
# entry was already there.
deb_src_enable() {
  local list=/etc/apt/sources.list.d/pelmora-deb-src.sources
  local entry='Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg'
  [ "$(cat "$list" 2>/dev/null)" != "$entry" ] || return 1
  printf '%s\n' "$entry" | $SUDO tee "$list" >/dev/null
}

# deb_src_workdir CACHE PACKAGE: prints a new directory under CACHE to
# fetch PACKAGE into.
deb_src_workdir() {
  local work
  work="$(mktemp -d "$1/.fetch-$2.XXXXXX")"
  # apt downloads as its sandbox user, who must be able to write here.
  chmod 0755 "$work"
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then
    chown _apt "$work"
  fi
  printf '%s\n' "$work"
}

# deb_src_get WORK LOG ARGS...: `apt-get source -qq ARGS` in WORK, apt's
# output in LOG.  A stale index may name a version the mirror no longer
# has: then the index is refreshed and the fetch tried once more.
deb_src_get() {
  local work="$1" log="$2"
  shift 2
  (cd "$work" && apt-get source -qq "$@" >"$log" 2>&1) ||
    { $SUDO apt-get update -qq >>"$log" 2>&1 &&
      (cd "$work" && apt-get source -qq "$@" >"$log" 2>&1); }
}
