#!/usr/bin/env bash
# Regenerates the README's screenshots: runs scripts/run.sh without a display
# (Qt's offscreen platform, the demo site with its faults) and copies the PNG
# of each tab into docs/; then runs it again at 200 % (QT_SCALE_FACTOR=2) for
# the download tab as a scaled laptop or 4K screen shows it.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QUILL_BUILD_DIR:-build}
env -u DISPLAY -u WAYLAND_DISPLAY bash scripts/run.sh
mkdir -p docs
for tab in 1 2; do
  cp "$build_dir/screenshots/quillmere-tab$tab.png" "docs/quillmere-tab$tab.png"
  echo "screenshots: docs/quillmere-tab$tab.png"
done
env -u DISPLAY -u WAYLAND_DISPLAY QT_SCALE_FACTOR=2 bash scripts/run.sh
cp "$build_dir/screenshots/quillmere-tab2.png" docs/quillmere-tab2-200.png
echo "screenshots: docs/quillmere-tab2-200.png"
