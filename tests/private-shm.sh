#!/usr/bin/env bash
# Runs a command in a mount namespace of its own with an empty /dev/shm of its own:
# real hosts, JACK and Pumo's bus keep their shared memory there, and no other run on
# the machine may meet this one's.
#   private-shm.sh COMMAND [ARGUMENTS...]
set -euo pipefail
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
exec unshare "${as_root[@]}" --mount --propagation private \
  bash -c 'mount -t tmpfs tmpfs /dev/shm && exec "$@"' private-shm "$@"
