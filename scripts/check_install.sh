#!/usr/bin/env bash
# CI: the install and the release archive. Installs into a temporary prefix
# and checks the portable folder: its files and icon sizes, the desktop entry
# (desktop-file-validate), the AppStream metainfo (appstreamcli, no network),
# and the installed program on Qt's offscreen platform: its window shows, is
# closed as a window manager closes it, the process ends with code 0 and
# "Download" now exists beside the program. Then makes the release archive
# with CPack, unpacks it under an awkward path, runs that copy the same way,
# and checks that its install-desktop-entry.sh writes a valid entry whose
# Exec names the unpacked program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=$(cd "${QUILL_BUILD_DIR:-build}" && pwd)
id=org.quillmere.quillmere
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
package=quillmere-$version-Linux-$(uname -m)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "check_install: FAILED: $*" >&2
  exit 1
}

# The files of a portable folder, relative to it, sorted.
expected_files() {
  printf '%s\n' ./install-desktop-entry.sh ./quillmere "./share/applications/$id.desktop" \
    "./share/metainfo/$id.metainfo.xml"
  for size in 16 24 32 48 64 128 256; do printf '%s\n' "./share/icons/hicolor/${size}x$size/apps/$id.png"; done
}
check_files() {
  diff -u <(expected_files | LC_ALL=C sort) <(cd "$1" && find . -type f -o -type l | LC_ALL=C sort) ||
    fail "$1 does not hold the expected files"
  [ -x "$1/quillmere" ] && [ -x "$1/install-desktop-entry.sh" ] || fail "$1: the programs are not executable"
}

# Starts the program of a portable folder from another working folder with
# the window-closing plugin; it must show its window, end with code 0 and
# leave "Download" beside itself.
run_program() {
  local folder=$1 status=0
  [ ! -e "$folder/Download" ] || fail "$folder/Download exists before the first start"
  mkdir -p "$work/cwd" "$work/runtime"
  chmod 700 "$work/runtime"
  (cd "$work/cwd" &&
    XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$build_dir/tests/packaging/plugins" \
      QT_QPA_GENERIC_PLUGINS=quill_close_on_show timeout 60 "$folder/quillmere") >"$work/run.log" 2>&1 || status=$?
  sed 's/^/  /' "$work/run.log"
  echo "  exit code $status"
  [ "$status" -eq 0 ] || fail "$folder/quillmere ended with code $status"
  grep -q '^close_on_show: window .* shown' "$work/run.log" || fail "no window of $folder/quillmere showed"
  [ -d "$folder/Download" ] || fail "no Download folder beside $folder/quillmere"
  [ ! -e "$work/cwd/Download" ] || fail "Download was made in the working folder"
  echo "  \"Download\" exists beside the program: $folder/Download"
}

echo "== cmake --install into a temporary prefix"
prefix="$work/portable folder"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
check_files "$prefix"
(cd "$prefix" && find . -type f | LC_ALL=C sort | sed 's/^/  /')
for size in 16 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x$size/apps/$id.png"
  header=($(od -An -tu1 -N24 "$icon"))
  [ "${header[1]} ${header[2]} ${header[3]}" = "80 78 71" ] || fail "$icon is not a PNG"
  width=$(((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19]))
  height=$(((header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23]))
  [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] || fail "$icon is ${width}x$height"
done
echo "  icons are PNGs of 16 to 256 pixels square"

echo "== desktop-file-validate share/applications/$id.desktop"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "desktop entry"
echo "  passed"
echo "== appstreamcli validate --no-net --strict --pedantic share/metainfo/$id.metainfo.xml"
appstreamcli validate --no-net --strict --pedantic "$prefix/share/metainfo/$id.metainfo.xml" || fail "metainfo"
echo "== appstreamcli validate-tree --no-net --strict --pedantic (the metainfo with its desktop entry)"
appstreamcli validate-tree --no-net --strict --pedantic "$prefix" || fail "installed tree"

echo "== the installed program on the offscreen platform"
run_program "$prefix"

echo "== cpack"
(cd "$build_dir" && cpack -B "$work/package" >/dev/null)
archive="$work/package/$package.tar.gz"
[ -f "$archive" ] || fail "cpack made no $package.tar.gz: $(ls "$work/package")"
tar -tzf "$archive" | grep -v "^$package/" && fail "$archive holds entries outside $package/"
# A path with a space, quotes, a dollar sign and a percent sign, all of which
# the desktop entry's Exec must escape.
unpacked="$work/unpacked \"q\" \$HOME 100%"
mkdir -p "$unpacked"
tar -xzf "$archive" -C "$unpacked"
check_files "$unpacked/$package"
echo "  $package.tar.gz holds $package/ with the installed files"
echo "== the unpacked program on the offscreen platform"
run_program "$unpacked/$package"

echo "== install-desktop-entry.sh of the unpacked folder"
data="$work/data"
XDG_DATA_HOME="$data" "$unpacked/$package/install-desktop-entry.sh" | sed 's/^/  /'
entry="$data/applications/$id.desktop"
desktop-file-validate "$entry" || fail "the added desktop entry"
exec_line="Exec=\"$work/unpacked \\\\\"q\\\\\" \\\\\$HOME 100%%/$package/quillmere\""
grep -Fx -- "$exec_line" "$entry" >/dev/null || fail "$entry has $(grep ^Exec= "$entry"), not $exec_line"
echo "  $(grep ^Exec= "$entry")"
[ "$(find "$data/icons/hicolor" -name "$id.png" | wc -l)" -eq 7 ] || fail "the icons were not copied"
XDG_DATA_HOME="$data" "$unpacked/$package/install-desktop-entry.sh" --remove | sed 's/^/  /'
[ ! -e "$entry" ] && [ -z "$(find "$data/icons" -name "$id.png")" ] || fail "--remove left files behind"
echo "check_install: passed"
