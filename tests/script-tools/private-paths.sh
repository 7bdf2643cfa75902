#!/bin/bash
# Runs a command in a private mount namespace where fixed system paths get
# private contents; the machine's own files are never touched.
#
#   private-paths.sh [--dir PATH] [--copy SRC DEST] [--bind SRC DEST] ... -- CMD...
#
#   --dir PATH       PATH is an empty private tmpfs directory
#   --copy SRC DEST  DEST is a private copy of the file SRC
#   --bind SRC DEST  the directory DEST shows the directory SRC
#
# Directories that must be created for this (for instance /etc/varnel) are
# made inside an overlay whose upper layer lives on a private tmpfs.
set -euo pipefail

if [ -z "${PRIVATE_PATHS_SCRATCH:-}" ]; then
  # Scratch space for the overlays' upper layers: an empty directory that
  # gets a private tmpfs inside the namespace.
  scratch=$(mktemp -d)
  status=0
  unshare --mount --propagation private \
    env PRIVATE_PATHS_SCRATCH="$scratch" "$0" "$@" || status=$?
  rmdir "$scratch"
  exit $status
fi
scratch=$PRIVATE_PATHS_SCRATCH
unset PRIVATE_PATHS_SCRATCH
mount -t tmpfs -o mode=0700 private-paths "$scratch"
layers=0
overlaid=()

# Makes directory $1 exist and be writable without changing the machine.
make_private_dir() {
  local dir=$1 base
  base=$dir
  while [ ! -d "$base" ]; do base=$(dirname "$base"); done
  local o
  for o in "${overlaid[@]+"${overlaid[@]}"}"; do
    case "$base/" in "$o"/*) mkdir -p "$dir"; return;; esac
  done
  layers=$((layers + 1))
  mkdir -p "$scratch/$layers/u" "$scratch/$layers/w"
  mount -t overlay overlay \
    -o "lowerdir=$base,upperdir=$scratch/$layers/u,workdir=$scratch/$layers/w" \
    "$base"
  overlaid+=("$base")
  mkdir -p "$dir"
}

while [ $# -gt 0 ]; do
  case "$1" in
    --dir) make_private_dir "$2"; mount -t tmpfs private "$2"; shift 2;;
    --copy) make_private_dir "$(dirname "$3")"; cp -p "$2" "$3"; shift 3;;
    --bind) make_private_dir "$3"; mount --bind "$2" "$3"; shift 3;;
    --) shift; break;;
    *) echo "private-paths: unknown option $1" >&2; exit 2;;
  esac
done
exec "$@"
