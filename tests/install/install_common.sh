# Helpers shared by the installation tests (sourced): the build tree, the
# version it was configured with, a scratch directory and the checks.

build="${1:?usage: $0 BUILD_DIR SOURCE_DIR}"
source_dir="${2:?usage: $0 BUILD_DIR SOURCE_DIR}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
version_header="$build/generated/suite/host/version.h"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The value of a string macro of the generated version header.
header_string() {
  sed -n "s/^#define $1 \"\(.*\)\"$/\1/p" "$version_header"
}
version="$(header_string SUITE_VERSION)"
package="$(header_string SUITE_PACKAGE_NAME)"
[ -n "$version" ] && [ -n "$package" ] || {
  echo "no version or package name in $version_header" >&2
  exit 1
}

scratch="$(mktemp -d "${TMPDIR:-/tmp}/install-test.XXXXXX")"
cleanup_scratch() { rm -rf "$scratch"; }
trap cleanup_scratch EXIT

# The expected installed paths, without comments.
expected_files() {
  grep -v '^#' "$here/installed_files.txt"
}

# Checks that man renders page (a file) without a warning, at 80 columns,
# and that the rendering has the page's NAME line.
check_man_page() {
  local page="$1" name="$2" out err
  out="$(MANWIDTH=80 man --warnings -l "$page" 2>"$scratch/man.err")" || fail "man -l $page failed"
  err="$(cat "$scratch/man.err")"
  [ -z "$err" ] || fail "man -l $page warns: $err"
  grep -Eq "^ *$name +- " <<<"$out" || fail "$page renders without its NAME line for $name"
  grep -q "$package $version" <<<"$out" || fail "$page does not show $package $version"
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
