#!/usr/bin/env bash
# Installs every package the build, the tests and the fixture scripts need,
# and what the Debian package is made and checked with (help2man for the
# manual pages, dpkg-dev for dpkg-shlibdeps, lintian, man-db, bash-completion).
# With --fuzz, also clang and its libFuzzer and sanitizer runtimes, which only
# the fuzz targets (fuzz/run.sh) build with.
# Idempotent; runs as root or through sudo.
set -euo pipefail

packages=(
  cmake g++ make ninja-build pkg-config ccache
  qt6-base-dev qt6-svg-dev libudev-dev libblkid-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev libfmt-dev zlib1g-dev libjpeg62-turbo-dev
  libfuse3-dev dosfstools exfatprogs exfat-fuse ntfs-3g fuse3 mtools fdisk gdisk zstd
  help2man dpkg-dev lintian file man-db bash-completion
)
if [ "${1:-}" = "--fuzz" ]; then
  packages=(clang libclang-rt-14-dev "${packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}
echo "Installing: ${missing[*]}" >&2
as_root apt-get update -qq
as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
