#!/usr/bin/env bash
# The two set-up commands of the README.
#   ./build.sh run   installs the build dependencies, builds the host program and the three
#                    deliverables into dist/, and runs the program's main job on the host: the
#                    home screen rendered in simulator mode into home.png.
#   ./build.sh test  installs the build dependencies, builds everything and runs every test suite:
#                    host, AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer (threaded
#                    parts), and the aarch64 and armv7 test builds under qemu-user.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

deliverables() {
  build aarch64
  build aarch64-alt
  build armv7
  mkdir -p dist
  cp build/aarch64/zr-cinaro build/aarch64-alt/zr-cinaro-alt build/armv7/zr-cinaro-armv7 dist/
}

# Each deliverable must be a static ARM executable that starts under qemu and prints its version.
check_deliverables() {
  local expected="ZR-CINARO Native v1.0.0 for TrimUI (Direct Framebuffer)"
  for spec in zr-cinaro:aarch64 zr-cinaro-alt:aarch64 zr-cinaro-armv7:arm; do
    local name=${spec%%:*} arch=${spec##*:}
    file "dist/$name" | grep -q "statically linked" || { echo "dist/$name is not static" >&2; exit 1; }
    local out
    out=$("/usr/bin/qemu-$arch-static" "dist/$name" --version 2>/dev/null)
    [ "$out" = "$expected" ] || { echo "dist/$name --version printed '$out'" >&2; exit 1; }
    echo "dist/$name: $(file -b "dist/$name" | cut -d, -f1-2), --version ok"
  done
}

case "${1:-}" in
  run)
    bash .ci/install-deps
    build host
    deliverables
    echo "== main job: render the home screen in simulator mode into home.png"
    TRIMUI_SIMULATOR=1 build/host/zr-cinaro --screenshot home.png
    ;;
  test)
    bash .ci/install-deps
    for p in host host-asan host-tsan aarch64 armv7; do
      echo "== build $p"
      build "$p"
    done
    deliverables
    check_deliverables
    for p in host host-asan host-tsan aarch64 armv7; do
      echo "== test $p"
      ctest --preset "$p" -j "$jobs"
    done
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
