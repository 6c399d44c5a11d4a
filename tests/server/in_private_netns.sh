#!/bin/sh
# Runs a command in namespaces of its own: a network namespace with only its loopback (the test's rpcbind on port
# 111 and the servers' ports never reach the machine's own), a mount namespace whose /run is empty (rpcbind's lock
# and socket, Avahi's and D-Bus's sockets, none of them the machine's), and a PID namespace that the kernel empties
# when the command ends, however it ends. Exit status 77 (skipped) where namespaces cannot be made.
set -eu
if ! unshare --net --mount --pid --fork --mount-proc true 2>/dev/null; then
  echo "SKIPPED: these tests need network, mount and PID namespaces (root, or a sandbox that allows unshare)" >&2
  exit 77
fi
exec unshare --net --mount --pid --fork --kill-child --mount-proc --propagation private -- \
  sh -c 'mount -t tmpfs -o mode=0755 tmpfs /run && ip link set lo up && "$@"' sh "$@"
