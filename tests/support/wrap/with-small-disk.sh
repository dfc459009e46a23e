#!/bin/sh
# Runs a test in a mount namespace of its own with a small tmpfs at $MARL_TEST_SMALL_DISK, which the
# test fills to make the disk full and empties to give room back. The mount is private to the
# test's processes and goes with them: nothing of the machine's is mounted over or filled. Not as
# root, a user namespace makes the mount where the kernel allows one; where neither can, the test
# runs without the variable and its full-disk cases skip.
set -e
dir=$(mktemp -d "${TMPDIR:-/tmp}/marl-disk-XXXXXX")
case "$dir" in
"${TMPDIR:-/tmp}"/marl-disk-?*) ;;
*) echo "with-small-disk.sh: unexpected scratch folder '$dir'" >&2; exit 1 ;;
esac
trap 'rmdir "$dir" 2>/dev/null || true' EXIT
private() {
    if [ "$(id -u)" = 0 ]; then
        unshare --mount --propagation private -- "$@"
    else
        unshare --user --map-root-user --mount --propagation private -- "$@"
    fi
}
set +e
if private sh -c 'mount -t tmpfs -o size=1m marl-small-disk "$1"' sh "$dir" 2>/dev/null; then
    # The namespace's first process mounts, then becomes the test.
    private sh -c 'd=$1; shift; mount -t tmpfs -o size=8m,mode=0700 marl-small-disk "$d" || exit 125
MARL_TEST_SMALL_DISK=$d exec "$@"' sh "$dir" "$@"
else
    echo "with-small-disk.sh: no private mount here; the full-disk cases skip" >&2
    "$@"
fi
exit $?
