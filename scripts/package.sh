#!/usr/bin/env bash
# Builds the Debian package from a fresh release build in build-package/ and
# leaves it there as vlmax_<version>_<arch>.deb.  Install it with
#   sudo apt-get install ./build-package/vlmax_*.deb
# Usage: scripts/package.sh [extra CMake options]   (JOBS=n limits the build)
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${PACKAGE_BUILD_DIR:-build-package}"

scripts/install-deps.sh package

# Compile with Debian's hardening flags, as a package built by Debian would be.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"

# The "package" preset: a release build for /usr, without tests.
cmake --preset package -B "$build_dir" \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  "$@"
cmake --build "$build_dir" ${JOBS:+-j "$JOBS"}

rm -f "$build_dir"/vlmax_*.deb
(cd "$build_dir" && cpack -G DEB)

shopt -s nullglob
debs=("$build_dir"/vlmax_*.deb)
if ((${#debs[@]} != 1)); then
  echo "package.sh: cpack made no package in $build_dir" >&2
  exit 1
fi
# A package without one of the programs or without its icon is of no use;
# CMake leaves out what it could not build, so check here.
listing=$(dpkg-deb -c "${debs[0]}")
for path in usr/bin/vlmax usr/bin/vlmax-cli usr/share/icons/hicolor/32x32/apps/vlmax.png; do
  if ! grep -q " \./$path\$" <<<"$listing"; then
    rm -f "${debs[0]}"
    echo "package.sh: /$path was not built, so no package was made (see the CMake messages above)" >&2
    exit 1
  fi
done
echo "${debs[0]}"
