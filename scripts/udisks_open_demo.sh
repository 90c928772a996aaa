#!/usr/bin/env bash
# Shows how the desktop program reads a device its user may not open: the
# system's disk service (udisks2) opens it read-only once polkit has
# authorised the user, and hands back the descriptor the program reads.
#
# Run as root (sudo) on a machine with udisks2 running, after the README's
# build (build/bin/salvage_gui_tests):
#   sudo scripts/udisks_open_demo.sh [--allow] [USER]
# USER (default: $SUDO_USER) must not be in the disk group. Without --allow,
# polkit asks USER's desktop session for the password when the service is
# asked; --allow installs a polkit rule that lets USER open devices through
# the service for the length of the run, for a machine without a session.
set -euo pipefail
cd "$(dirname "$0")/.."

allow=0
if [ "${1:-}" = "--allow" ]; then allow=1; shift; fi
user=${1:-${SUDO_USER:-}}
fail() { echo "udisks_open_demo: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "run as root (it makes a loop device)"
[ -n "$user" ] && [ "$user" != root ] || fail "name the ordinary user to read as"
id -nG "$user" | grep -qw disk && fail "$user is in the disk group and may read the device anyway"
tests=build/bin/salvage_gui_tests
[ -x "$tests" ] || fail "build first: cmake --build build --target salvage_gui_tests"
gdbus introspect --system --dest org.freedesktop.UDisks2 --object-path /org/freedesktop/UDisks2/Manager >/dev/null ||
    fail "udisks2 is not running (apt install udisks2; systemctl start udisks2)"

work=$(mktemp -d)
chmod 755 "$work"
loop=
rule=/etc/polkit-1/rules.d/49-salvage-udisks-demo.rules
cleanup() {
    [ -n "$loop" ] && losetup -d "$loop"
    [ "$allow" -eq 1 ] && rm -f "$rule"
    rm -rf "$work"
}
trap cleanup EXIT

# A small FAT32 disk on a read-only loop device that only root and the disk
# group may read.
scripts/make-demo-image.sh "$work/demo.img" >/dev/null
chmod 644 "$work/demo.img"
loop=$(losetup --find --show --read-only "$work/demo.img")
udevadm settle 2>/dev/null || true
ls -l "$loop"
echo "the disk service knows it as /org/freedesktop/UDisks2/block_devices/$(basename "$loop")"

if [ "$allow" -eq 1 ]; then
    cat >"$rule" <<RULE
polkit.addRule(function(action, subject) {
    if ((action.id == "org.freedesktop.udisks2.open-device" ||
         action.id == "org.freedesktop.udisks2.open-device-system") && subject.user == "$user")
        return polkit.Result.YES;
});
RULE
    sleep 1  # polkitd reloads its rules
fi

# As the user: opening fails for lack of permission, then goes through the
# disk service, and the sectors read match the image's.
runuser -u "$user" -- env SALVAGE_UDISKS_DEVICE="$loop" SALVAGE_UDISKS_IMAGE="$work/demo.img" \
    QT_QPA_PLATFORM=offscreen "$tests" --gtest_filter='UdisksOpener.*'
