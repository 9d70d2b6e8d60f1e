# Sourced first by a script that stalls a folder of its own: runs that script again, with its own
# arguments, in a private mount namespace, so that no other process sees its mounts. Exits 77
# (skipped) where no mount namespace can be made.
if [ -z "${SONAPLEX_PRIVATE_MOUNTS:-}" ]; then
    if ! unshare --mount --propagation private true 2>/dev/null; then
        echo "skipped: no mount namespace can be made here" >&2
        exit 77
    fi
    SONAPLEX_PRIVATE_MOUNTS=1 exec unshare --mount --propagation private sh "$0" "$@"
fi
