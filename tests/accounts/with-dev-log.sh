#!/bin/bash
# Runs a command in a private mount namespace whose /dev is a private tmpfs
# with only null, zero and log, where log is the Unix datagram socket
# SOCKET: the test reads what the command sends to the system log, and the
# machine's own log is never touched.
#   with-dev-log.sh SOCKET CMD...
set -euo pipefail
socket=$1
shift
exec unshare --mount --propagation private bash -c '
  set -e
  mount -t tmpfs -o mode=0755 private-dev /dev
  mknod -m 666 /dev/null c 1 3
  mknod -m 666 /dev/zero c 1 5
  touch /dev/log
  mount --bind "$0" /dev/log
  exec "$@"' "$socket" "$@"
