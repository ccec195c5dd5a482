#!/bin/sh
# The small file systems of the file fault tests, made before them and removed after them:
#   DIR/full      a tmpfs of 64 KB, which the disk-full test fills up
#   DIR/readonly  a tmpfs mounted read-only, holding old.m3u and old.pls
# DIR/status says "ready", or why they could not be made (the tests then skip with it).
# Usage: small_disks.sh mount|unmount DIR
set -u
action=$1
dir=$2

unmount_all() {
    for part in full readonly; do
        umount "$dir/$part" 2>/dev/null || true
    done
}

make_all() {
    mkdir -p "$dir/full" "$dir/readonly" &&
        mount -t tmpfs -o size=64k tmpfs "$dir/full" &&
        mount -t tmpfs -o size=1m tmpfs "$dir/readonly" &&
        printf '#EXTM3U\r\nC:\\old.mp3\r\n' >"$dir/readonly/old.m3u" &&
        printf '[playlist]\r\nFile1=C:\\old.mp3\r\nNumberOfEntries=1\r\nVersion=2\r\n' >"$dir/readonly/old.pls" &&
        mount -o remount,ro "$dir/readonly"
}

case "$action" in
mount)
    unmount_all
    rm -rf "$dir"
    mkdir -p "$dir"
    if problem=$(make_all 2>&1); then
        echo ready >"$dir/status"
    else
        unmount_all
        echo "cannot make the small file systems here: $problem" >"$dir/status"
    fi
    ;;
unmount)
    unmount_all
    rm -rf "$dir"
    ;;
esac
exit 0
