#!/bin/sh
# Runs a command with a /dev/shm of its own where the system lets a mount namespace be made. JACK
# keeps its machine-wide list of servers there (eight places; a server that dies before it takes
# its name out holds its place for good, and a full list stops every server on the machine from
# starting), beside its sockets and its clients' shared memory. The test's servers then neither
# see nor fill the machine's, and what they leave goes with the test. Where no namespace can be
# made, the command runs as it is.
# usage: PrivateShm.sh PROGRAM [ARGS...]
set -eu

for how in "" "--user --map-root-user"; do
    # shellcheck disable=SC2086
    if unshare $how --mount true 2> /dev/null; then
        # shellcheck disable=SC2086
        exec unshare $how --mount --propagation private sh -c '
            mount -t tmpfs -o mode=1777 sonaplex-shm /dev/shm ||
                echo "no /dev/shm of its own: the machine'\''s is shared" >&2
            exec "$@"' sh "$@"
    fi
done
echo "no mount namespace can be made: the machine's /dev/shm is shared" >&2
exec "$@"
