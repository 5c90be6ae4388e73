#!/usr/bin/env bash
# The two set-up commands of the README.
#   ./build.sh run   installs the build dependencies, builds the host program, the three
#                    deliverables and the app folder package into dist/, and runs the program's
#                    main job on the host: the home screen rendered in simulator mode into home.png.
#   ./build.sh test  installs the build dependencies, builds everything and runs every test suite:
#                    host, AddressSanitizer + UndefinedBehaviorSanitizer, ThreadSanitizer (threaded
#                    parts), and the aarch64 and armv7 test builds under qemu-user; each suite
#                    also installs the app folder package with the program's own installer.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)

build() {
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1" -j "$jobs"
}

# dist/ gets the deliverables without their symbols, which the console has no use for; the
# programs in build/<preset>/ keep them for debugging.
deliverables() {
  build aarch64
  build aarch64-alt
  build armv7
  mkdir -p dist
  aarch64-linux-gnu-strip -o dist/zr-cinaro build/aarch64/zr-cinaro
  aarch64-linux-gnu-strip -o dist/zr-cinaro-alt build/aarch64-alt/zr-cinaro-alt
  arm-linux-gnueabihf-strip -o dist/zr-cinaro-armv7 build/armv7/zr-cinaro-armv7
}

# The app folder as one archive in the update package's layout: what a user unzips into
# /mnt/SDCARD/Apps/zr-cinaro/ and what the app store serves as the update. Its icon is drawn by a
# tool of the host build.
app_package() {
  build/host/tools/zr-app-icon build/host/icon.png
  python3 tools/make_app_package.py dist/zr-cinaro-app.zip dist/zr-cinaro build/host/icon.png
  echo "dist/zr-cinaro-app.zip: $(stat -c %s dist/zr-cinaro-app.zip) bytes"
}

# Each deliverable must be a static, stripped ARM executable that starts under qemu and prints its
# version.
check_deliverables() {
  local expected="ZR-CINARO Native v1.0.0 for TrimUI (Direct Framebuffer)"
  for spec in zr-cinaro:aarch64 zr-cinaro-alt:aarch64 zr-cinaro-armv7:arm; do
    local name=${spec%%:*} arch=${spec##*:}
    file "dist/$name" | grep -q "statically linked" || { echo "dist/$name is not static" >&2; exit 1; }
    file "dist/$name" | grep -q ", stripped" || { echo "dist/$name is not stripped" >&2; exit 1; }
    local out
    out=$("/usr/bin/qemu-$arch-static" "dist/$name" --version 2>/dev/null)
    [ "$out" = "$expected" ] || { echo "dist/$name --version printed '$out'" >&2; exit 1; }
    echo "dist/$name: $(file -b "dist/$name" | cut -d, -f1-2), $(stat -c %s "dist/$name") bytes, --version ok"
  done
}

case "${1:-}" in
  run)
    bash .ci/install-deps
    build host
    deliverables
    app_package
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
    app_package
    # The package tests of every suite install this archive.
    export ZR_APP_PACKAGE="$PWD/dist/zr-cinaro-app.zip"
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
