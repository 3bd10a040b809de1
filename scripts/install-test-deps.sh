#!/usr/bin/env bash
# Installs what the test suite needs and a new machine lacks: Debian packages through apt-get
# (only those missing), npm packages from the committed lockfiles.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

# One line per group of tests that needs them.
packages=(
  cmake ninja-build g++ googletest        # the build and the unit tests
  rapidjson-dev                           # the build: --json's parser, headers only
  mandoc man-db dpkg-dev lintian file procps  # manual pages, packages and examples (tests/ship)
  python3-dbfread python3-dbf gdal-bin pgdbf postgresql dbview shapelib  # tests/interop (node: the machine's)
  libreoffice-calc-nogui libreoffice-base-drivers                       # tests/interop: LibreOffice Calc
  libasan8 libubsan1 clang libclang-rt-14-dev time  # sanitizer build, fuzz harnesses, peak memory (tests/reliability)
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm packages, each folder with its own package-lock.json.
for lockfile in tests/*/node/package-lock.json; do
  [[ -f $lockfile ]] || continue
  (cd "$(dirname "$lockfile")" && npm ci --no-audit --no-fund --loglevel=error)
done
