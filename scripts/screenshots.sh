#!/usr/bin/env bash
# Regenerates the README's screenshots: runs scripts/run.sh without a display
# (Qt's offscreen platform, the demo site with its faults) and copies the PNG
# of each tab into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QUILL_BUILD_DIR:-build}
env -u DISPLAY -u WAYLAND_DISPLAY bash scripts/run.sh
mkdir -p docs
for tab in 1 2; do
  cp "$build_dir/screenshots/quillmere-tab$tab.png" "docs/quillmere-tab$tab.png"
  echo "screenshots: docs/quillmere-tab$tab.png"
done
