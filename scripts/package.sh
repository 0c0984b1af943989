#!/usr/bin/env bash
# Builds the Debian packages libimgop1 (the shared library) and libimgop-dev
# (header, .so link, pkg-config file, CMake package) into build/package/.
# Install them with: sudo apt-get install ./build/package/*.deb
# Arguments go to cmake, e.g. -DIMGOP_PACKAGE_CONTACT="Name <address>".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh @build @package
# -g: the ABI check reads the build tree's library; the packaged copy is stripped.
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS=-g -DCMAKE_CXX_FLAGS=-g -DIMGOP_TESTS=OFF "$@" > /dev/null
cmake --build build/package -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target imgop
(cd build/package && cpack -G DEB > /dev/null)
ls build/package/*.deb
