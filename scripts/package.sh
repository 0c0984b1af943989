#!/usr/bin/env bash
# Builds the Debian packages libimgop1 (the shared library) and libimgop-dev
# (header, .so link, pkg-config file, CMake package) into build/package/.
# Install them with: sudo apt-get install ./build/package/*.deb
# Arguments go to cmake, e.g. -DIMGOP_PACKAGE_CONTACT="Name <address>".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh @build @package
# The package preset builds with -g: the ABI check reads the build tree's
# library; the packaged copy is stripped.
cmake --preset package "$@" > /dev/null
cmake --build --preset package -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
(cd build/package && cpack -G DEB > /dev/null)
ls build/package/*.deb
