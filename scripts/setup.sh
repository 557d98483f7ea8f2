#!/usr/bin/env bash
# Installs every Debian package Quillmere needs (idempotent: nothing is asked
# of apt when all are present), then configures and builds.
#   QUILL_BUILD_DIR  build folder (default: build)
#   QUILL_SANITIZE   ON for an AddressSanitizer + UBSan build
#   QUILL_BENCH      OFF to leave the benchmarks out (default ON)
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ pkg-config git
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev ca-certificates curl
  libpcre2-dev
  libunicorn-dev
  gcc-mingw-w64-i686
  fonts-wqy-zenhei fonts-droid-fallback fonts-dejavu-core fontconfig libfontconfig-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev
  libbenchmark-dev hyperfine nginx-light
  clang clang-format libclang-rt-14-dev
  xvfb xauth
  desktop-file-utils appstream
  locales
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The locales the window is tested under: Chinese (most users) and a
# decimal-comma one. Generated once; an existing locale is left as it is.
wanted_locales=(zh_CN.UTF-8 de_DE.UTF-8)
missing_locales=()
for l in "${wanted_locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "$(echo "$l" | sed 's/UTF-8/utf8/')" || missing_locales+=("$l")
done
if ((${#missing_locales[@]})); then
  echo "setup: generating locales ${missing_locales[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  for l in "${missing_locales[@]}"; do
    grep -qx "$l UTF-8" /etc/locale.gen 2>/dev/null || echo "$l UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  done
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi

build_dir=${QUILL_BUILD_DIR:-build}
sanitize=${QUILL_SANITIZE:-OFF}
bench=${QUILL_BENCH:-ON}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DQUILL_SANITIZE="$sanitize" -DQUILL_BUILD_BENCH="$bench" >/dev/null
fi
cmake --build "$build_dir" -j"$(nproc)"
