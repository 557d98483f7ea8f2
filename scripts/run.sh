#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo catalogue site in the
# background (the default endpoint of the build, http://127.0.0.1:18080),
# then starts Quillmere; the demo site is stopped when Quillmere ends.
# Without a display ($DISPLAY and $WAYLAND_DISPLAY both empty) it runs the
# window on Qt's offscreen platform instead, presses "获取资源", waits for the
# rows, ticks the first six books and presses "一键下载" (the demo site then
# has no archive for the second book, keeps refusing the fourth with 503 and
# a Retry-After of an hour, sends the third slowly and stalls the fifth, so
# the rows show different states), writes a PNG of each tab into
# $QUILL_BUILD_DIR/screenshots (default build/screenshots), names the files
# and exits. scripts/screenshots.sh copies them into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=${QUILL_BUILD_DIR:-build}

headless=0
[ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && headless=1
demo_args=()
if ((headless)); then
  # The catalogue lists the last of the five pages first: its rows 0 to 5
  # are books 1000081 to 1000086 of "玄幻小说".
  demo_args=(--stall-ms 6000 --fault /file/1000082_1.rar=missing --fault /file/1000083_1.rar=slow
    --fault /file/1000084_1.rar=busy --fault /file/1000085_1.rar=stall)
fi
"$build_dir/demo/quill_demo_site" "${demo_args[@]}" >"$build_dir/demo-site.log" 2>&1 &
demo_pid=$!
trap 'kill "$demo_pid" 2>/dev/null || true; wait "$demo_pid" 2>/dev/null || true' EXIT
# Wait until it serves (or has given up because the port is taken, in which
# case whatever listens there is used).
for _ in $(seq 100); do
  grep -q serving "$build_dir/demo-site.log" 2>/dev/null && break
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.05
done
if ! kill -0 "$demo_pid" 2>/dev/null; then
  echo "run: demo site did not start: $(cat "$build_dir/demo-site.log")" >&2
fi

if ((headless)); then
  echo "run: no display available; starting Quillmere on Qt's offscreen platform to take screenshots"
  shots="$build_dir/screenshots"
  QT_QPA_PLATFORM=offscreen "$build_dir/src/app/quillmere_screenshot" "$shots" | while read -r file; do
    echo "run: wrote $file"
  done
  exit "${PIPESTATUS[0]}"
fi
"$build_dir/src/app/quillmere"
