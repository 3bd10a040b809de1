# What the shipping tests share, sourced by each: the tools they need (a missing one is a
# failure, never a pass), a scratch folder removed on exit, and failures counted as they come.

require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "FAIL: $tool is missing (scripts/install-test-deps.sh installs it)"
      exit 1
    fi
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Ends the test: status 1 with the count of failures, else the summary given.
finish() {
  if ((failures)); then
    echo "$failures failures"
    exit 1
  fi
  echo "$*"
}
