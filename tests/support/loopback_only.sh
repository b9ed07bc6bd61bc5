#!/usr/bin/env bash
# Runs a command in a network namespace of its own whose only interface is the loopback one,
# brought up: what keeps a real browser started by a shell script (bench/link_bench.sh, the
# fresh-Debian check) from sending anything beyond this machine, as loopback_network.h does for
# the test programs. Sockets by path (the X display, a session bus, the browser link's) still
# connect across it; abstract sockets and TCP servers outside it are out of reach. Needs root;
# fails when the namespace cannot be made. The command sees VARNATEL_LOOPBACK_ONLY=1.
#     tests/support/loopback_only.sh COMMAND [ARGUMENT...]
set -euo pipefail

[ "$#" -gt 0 ] || { echo "usage: $0 COMMAND [ARGUMENT...]" >&2; exit 2; }
export VARNATEL_LOOPBACK_ONLY=1
exec unshare --net -- /bin/sh -c 'ip link set lo up && exec "$@"' loopback_only "$@"
