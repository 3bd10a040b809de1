#!/usr/bin/env bash
# The whole test suite from a fresh clone: installs what the tests need, builds, runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-test-deps.sh

# Unit, black-box and interoperability tests of the release build.
cmake --workflow --preset default

# The Windows programs, cross-built, and their black-box tests under wine.
scripts/test-windows.sh

# Every test again with AddressSanitizer and UndefinedBehaviorSanitizer.
cmake --workflow --preset asan

# The libFuzzer harnesses, each briefly from its seed corpus.
scripts/fuzz-smoke.sh
