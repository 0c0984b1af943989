#!/usr/bin/env bash
# Installs libimgop the ways a user would and builds hosts against each copy:
#   1. the exports and the ABI of the built library against the baseline
#      tests/abi/libimgop.abi (abidiff);
#   2. cmake --install into a temporary prefix, then two consumers of it: one
#      through find_package(imgop 1) and imgop::imgop, one through pkg-config;
#   3. the Debian packages (scripts/package.sh) installed with dpkg, the same
#      consumers against /usr, Python's ctypes finding the library by name and
#      the Python package (python/) installed into a virtual
#      environment; both packages are purged again at the end, also on failure.
#   bash scripts/test-install.sh --update-abi   rewrites the ABI baseline
#   instead of comparing (after a deliberate change of the interface).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
bash scripts/deps.sh @install
bash scripts/package.sh > /dev/null
build="$root/build/package"
baseline="$root/tests/abi/libimgop.abi"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
scratch="$(mktemp -d)"
debs_installed=0
cleanup() {
  if [ "$debs_installed" -eq 1 ]; then
    $sudo dpkg --purge libimgop-dev libimgop1 > /dev/null
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# The entry points' ABI only: types outside imgop.h, parameter names and
# source paths are left out, so the dump depends on the interface, not on the
# build tree or the wording of the header.
abi_dump() {  # library, output file
  abidw --no-corpus-path --no-comp-dir-path --no-show-locs --no-elf-needed --no-parameter-names \
    --drop-undefined-syms --drop-private-types --exported-interfaces-only \
    --headers-dir "$build/include" --type-id-style hash "$1" | sed "s|path='$root/|path='|" > "$2"
}

if [ "${1:-}" = "--update-abi" ]; then
  mkdir -p "$(dirname "$baseline")"
  abi_dump "$build/libimgop.so" "$baseline"
  echo "rewrote $baseline"
  exit 0
fi

echo "== exports and ABI"
cmake -DLIBRARY="$build/libimgop.so" -DEXPECTED="$build/imgop_exports.txt" -P tests/check_exports.cmake
abi_dump "$build/libimgop.so" "$scratch/current.abi"
if ! abidiff "$baseline" "$scratch/current.abi"; then
  echo "the ABI differs from $baseline; after a deliberate change (and a new SONAME"
  echo "if it is incompatible) update it: bash scripts/test-install.sh --update-abi"
  exit 1
fi
echo "ABI unchanged"

# Builds and runs the two consumers (tests/install) against the copy the
# environment points to; $1 names the build folder, $2 the expected libdir.
consumers() {
  local out="$scratch/$1" libdir="$2" version major soname
  cmake -S tests/install -B "$out/cmake" > /dev/null
  cmake --build "$out/cmake" > /dev/null
  version="$(pkg-config --modversion imgop)"
  major="$(sed -n 's/^#define IMGOP_VERSION_MAJOR //p' "$(pkg-config --variable=includedir imgop)/imgop.h")"
  soname="$(readelf -d "$libdir/libimgop.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')"
  if [ "$soname" != "libimgop.so.$major" ]; then
    echo "SONAME $soname does not match IMGOP_VERSION_MAJOR $major of the installed imgop.h"
    exit 1
  fi
  # shellcheck disable=SC2046
  cc -std=c99 -Wall -Wextra -Werror -pedantic tests/install/consumer.c \
    -DEXPECTED_VERSION="\"$version\"" $(pkg-config --cflags --libs imgop) \
    -Wl,-rpath,"$(pkg-config --variable=libdir imgop)" -o "$out/pkgconfig-consumer"
  for host in "$out/cmake/consumer" "$out/pkgconfig-consumer"; do
    loaded="$(ldd "$host" | awk -v so="$soname" '$1 == so { print $3 }')"
    if [ "$(realpath "$loaded")" != "$(realpath "$libdir/$soname")" ]; then
      echo "$host loads ${loaded:-no $soname}, not the copy in $libdir"
      exit 1
    fi
    "$host"
  done
}

echo "== cmake --install into a temporary prefix"
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null
multiarch="$(grep '^CMAKE_INSTALL_LIBDIR:' "$build/CMakeCache.txt" | cut -d= -f2)"
CMAKE_PREFIX_PATH="$prefix" PKG_CONFIG_PATH="$prefix/$multiarch/pkgconfig" \
  consumers prefix "$prefix/$multiarch"
cmake -DLIBRARY="$prefix/$multiarch/libimgop.so" -DEXPECTED="$build/imgop_exports.txt" \
  -P tests/check_exports.cmake

echo "== Debian packages"
for pkg in libimgop1 libimgop-dev; do
  if dpkg-query -W -f='${Status}' "$pkg" 2> /dev/null | grep -q "ok installed"; then
    echo "$pkg is installed already; remove it first: dpkg --purge libimgop-dev libimgop1"
    exit 1
  fi
done
debs_installed=1
$sudo dpkg -i "$build"/libimgop1_*.deb "$build"/libimgop-dev_*.deb > /dev/null
consumers debian "/usr/$multiarch"
IMGOP_SONAME="$(readelf -d "$build/libimgop.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')" \
  /usr/bin/python3 - << 'PY'
import ctypes, ctypes.util, os
name = ctypes.util.find_library("imgop")
assert name == os.environ["IMGOP_SONAME"], name
assert ctypes.CDLL(name).get_width_c(b"/nonexistent") == 0
print("python: ctypes.util.find_library('imgop') ->", name)
PY
# The Python package, installed as docs/install.rst says (from a copy: pip builds in the tree).
cp -r python "$scratch/python"
/usr/bin/python3 -m venv --system-site-packages "$scratch/venv"
"$scratch/venv/bin/pip" install --quiet --no-index --no-build-isolation "$scratch/python"
(cd "$scratch" && "$scratch/venv/bin/python" - << 'PY'
import numpy, imgop
mirrored = imgop.reflect(numpy.arange(6, dtype=numpy.float32).reshape(2, 3), "left-right")
assert mirrored.tolist() == [[2, 1, 0], [5, 4, 3]], mirrored
print("python: the imgop package runs on", imgop.library()._name)
PY
)
$sudo dpkg --purge libimgop-dev libimgop1 > /dev/null
debs_installed=0
if [ -e /usr/include/imgop.h ] || ldconfig -p | grep -q libimgop; then
  echo "purging the packages left files behind"
  exit 1
fi
echo "install tests passed"
