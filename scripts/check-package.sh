#!/usr/bin/env bash
# Makes the Debian package from an already built tree (default: build/) and
# checks it: the files it installs, its dependencies, that the programs run
# from where it puts them and find their definition files, the manual pages,
# the bash completion, that apt could install it, and that lintian reports no
# errors (its warnings are printed).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)

fail() { echo "check-package: $*" >&2; exit 1; }

version=$(sed -n 's/^project(Salvage VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"

# cpack installs the tree it is given; everything is built already, so this
# only copies, strips and packs.
rm -f "$build"/salvage_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB failed"
debs=("$build"/salvage_"$version"_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no salvage_${version}_*.deb"
deb=${debs[0]}
echo "== $(basename "$deb")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The files, each where a Linux program keeps it.
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/contents"
expected=(
    /usr/bin/salvage /usr/bin/salvage-cli
    /usr/share/applications/salvage.desktop
    /usr/share/icons/hicolor/scalable/apps/salvage.svg
    /usr/share/mime/packages/salvage-scanning-log.xml
    /usr/share/man/man1/salvage.1.gz /usr/share/man/man1/salvage-cli.1.gz
    /usr/share/bash-completion/completions/salvage-cli
    /usr/share/doc/salvage/copyright /usr/share/doc/salvage/changelog.gz
)
for definition in data/definitions/*.dll; do
    expected+=("/usr/share/salvage/definitions/$(basename "$definition")")
done
for path in "${expected[@]}"; do
    grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done

# The control fields: version, and the libraries dpkg-shlibdeps found.
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libblkid1 libudev1 libfmt9 zlib1g libqt6widgets6 libqt6dbus6; do
    [[ "$depends" == *"$library"* ]] || fail "Depends lacks $library: $depends"
done
echo "Depends: $depends"

# The programs run from the unpacked tree: one version everywhere, and the
# definition files found in the data folder beside the programs' folder.
dpkg-deb -x "$deb" "$work/root"
cli=$work/root/usr/bin/salvage-cli
[ "$("$cli" --version)" = "salvage-cli $version" ] || fail "salvage-cli --version: $("$cli" --version)"
[ "$("$work/root/usr/bin/salvage" --version)" = "salvage $version" ] || fail "salvage --version is not $version"
grep -q '^Usage: salvage ' <<<"$("$work/root/usr/bin/salvage" --help)" || fail "salvage --help shows no usage"
truncate -s 1M "$work/blank.img"
"$cli" --quiet carve "$work/blank.img" --mode signature --dest "$work/carved" >/dev/null 2>"$work/carve.err" ||
    fail "salvage-cli carve from the installed layout: $(cat "$work/carve.err")"

# The manual pages: made from --help, and free of formatting complaints.
for page in salvage-cli salvage; do
    file=$work/root/usr/share/man/man1/$page.1.gz
    grep -qF "$version" <<<"$(zcat "$file")" || fail "$page.1 does not name version $version"
    warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || fail "$page.1 does not format cleanly: $warnings"
done
grep -q '^\.SS "log info"' <<<"$(zcat "$work/root/usr/share/man/man1/salvage-cli.1.gz")" ||
    fail "salvage-cli.1 lacks the commands' own help"

# The bash completion, asked as bash asks it.
completion=$work/root/usr/share/bash-completion/completions/salvage-cli
complete_words() {
    PATH="$work/root/usr/bin:$PATH" bash -c '
        source /usr/share/bash-completion/bash_completion
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _salvage_cli salvage-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
        printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
# (The answers are taken whole before they are searched: grep -q stopping
# early must not fail the pipe.)
offers() { local answers; answers=$(complete_words "${@:2}"); grep -qxF -- "$1" <<<"$answers"; }
offers basic salvage-cli ba || fail "completion: no 'basic' for 'ba'"
offers --mode salvage-cli carve x --mo || fail "completion: no --mode for carve"
offers photo salvage-cli carve x --mode '' || fail "completion: no modes after --mode"
offers info salvage-cli log '' || fail "completion: no 'info' under 'log'"
truncate -s 1M "$work/stick.img"
disk=$("$cli" --image "$work/stick.img" --all-disks drives | grep -o "disk:[0-9]*, 2048 sectors, sector size 512, $work/stick.img" | cut -d, -f1)
offers "$disk" salvage-cli --image "$work/stick.img" basic dis || fail "completion: no $disk for the image"
offers "$work/stick.img" salvage-cli basic "$work/st" || fail "completion: no image file"

# apt could install it: its dependencies resolve.
apt-get install --simulate --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    fail "apt cannot install the package: $(tail -n 3 "$work/apt.log")"

# lintian: no errors; warnings and the rest are shown.
lintian --allow-root --tag-display-limit 0 --display-info "$deb" >"$work/lintian.log" 2>&1 || true
sed 's/^/lintian: /' "$work/lintian.log"
if grep -q '^E:' "$work/lintian.log"; then fail "lintian reports errors"; fi
echo "== package checked: lintian: no errors, $(grep -c "^W:" "$work/lintian.log" || true) warnings, $(grep -c "^I:" "$work/lintian.log" || true) notes"
