#!/usr/bin/env bash
# Builds the core library, salvage-cli.exe and the unit and fixture tests for
# 64-bit Windows with Debian's mingw-w64, in build-win/, and runs the tests
# under wine with the fixture images. The desktop program is not built here.
#   scripts/build-windows.sh            install what is missing, build, test
#   scripts/build-windows.sh --no-test  build only
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-win
deps=$build/deps
jobs=${JOBS:-6}
run_tests=1
[[ "${1:-}" == "--no-test" ]] && run_tests=0

need=()
for pkg in g++-mingw-w64-x86-64-posix wine wine64 libz-mingw-w64-dev googletest libfmt-dev nlohmann-json3-dev \
           libcli11-dev cmake zstd; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if ((${#need[@]})); then
  sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}"
fi

# GoogleTest from Debian's source package, built once for the target.
if [[ ! -f $deps/lib/libgtest.a ]]; then
  cmake -S /usr/src/googletest -B "$build/googletest" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -Dgtest_disable_pthreads=OFF >/dev/null
  cmake --build "$build/googletest" -j"$jobs" >/dev/null
  cmake --install "$build/googletest" >/dev/null
fi

export SALVAGE_WIN_DEPS=$deps
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DSALVAGE_BUILD_GUI=OFF -DSALVAGE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$jobs"
((run_tests)) || exit 0

# wine's own folder, made once and quietly; tests find the fixture images
# through the paths compiled into them (the Z: drive is the root).
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
[[ -d $WINEPREFIX ]] || wineboot --init >/dev/null 2>&1 || true

# What differs on Windows by design, not by fault: no libjpeg-turbo for the
# target (the decode check's own tests), POSIX mode bits and the unopenable
# file a chmod makes, symbolic links (wine makes none), "\" in the paths
# std::filesystem composes; and the cases of a file that run the program
# through a shell (the other cases of that file run).
windows_differences='FileCheck\.DamagedFilesOfEachKind|FileCheck\.TheDecoderFindsWhatTheMarkerWalkCannot'
windows_differences+='|FileDataCheck\.WhatASaveCannotWriteWholeIsDamaged|ProgramPaths\.PrivateTempFolderIsOwnedAndClosed'
windows_differences+='|DefinitionFiles\.AFileThatCannotBeOpenedSaysWhy|CarveFolders\.ANameTakenByAnEarlierPassIsReplacedNotFollowed'
windows_differences+='|DefinitionFolder\.InstalledBesideTheProgramsFolder|SectorSizeCli\.'
(cd "$build" && ctest --output-on-failure -j"$jobs" --timeout 600 -E "$windows_differences")

# The command line itself: salvage-cli.exe saves the FAT32, exFAT and NTFS
# fixtures, and every live file of each manifest comes out byte-identical.
check=$build/cli-check
rm -rf "$check" && mkdir -p "$check"
for name in fat32 exfat ntfs; do
  # A partitioned image is saved from its partition, a bare volume whole.
  selection=$(python3 -c 'import json,sys; v=json.load(open(sys.argv[1]))["volumes"][0]; print("-p 1" if v["startSector"] else "")' \
              "$root/tests/fixtures/$name.manifest.json")
  # shellcheck disable=SC2086
  # Windows paths: a "/..." argument is an option to a Windows program.
  wine "$build/bin/salvage-cli.exe" save "$(winepath -w "$build/fixtures/$name.img")" $selection \
    --dest "$(winepath -w "$check")\\$name" \
    >"$check/$name.log" 2>&1 || [[ $? -eq 3 ]] || { cat "$check/$name.log"; exit 1; }
  python3 - "$root/tests/fixtures/$name.manifest.json" "$check/$name" <<'PY'
import hashlib, json, sys
manifest, dest = json.load(open(sys.argv[1])), sys.argv[2]
files = [e for e in manifest["volumes"][0]["entries"] if e["type"] == "file" and not e["deleted"]]
wrong = []
for e in files:
    try:
        digest = hashlib.sha256(open(dest + e["path"], "rb").read()).hexdigest()
    except OSError:
        digest = None
    if digest != e["sha256"]:
        wrong.append(e["path"])
print(f"{manifest['image']}: {len(files) - len(wrong)} of {len(files)} files byte-identical under wine")
sys.exit(1 if wrong else 0)
PY
done
