#!/usr/bin/env bash
# The manual pages against the commands they document, so that neither drifts from the other:
#   - every option a command's --help names has its entry under OPTIONS in its page, and every
#     entry there is an option that --help names (or --help itself);
#   - neither the usage nor the pages point at the source tree (scripts/...): they are what an
#     installed command shows, and the viewer's usage names the installed depthscope-register-core.
#
# Usage: man_pages_test.sh PACKAGING_DIR VIEWER REGISTER_CORE
set -euo pipefail
packaging=$1
viewer=$2
register_core=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# options_in_usage TEXT: the long options TEXT names, one a line, sorted.
options_in_usage() {
  grep -oE -- '--[a-z][a-z-]*' <<<"$1" | sort -u
}

# options_in_page PAGE: the options that open an entry under OPTIONS (the lines after .TP).
options_in_page() {
  sed 's/\\-/-/g' "$1" |
    awk '/^\.SH / { in_options = ($2 == "OPTIONS") } in_options && after_tp { print } { after_tp = /^\.TP/ }' |
    grep -oE -- '--[a-z][a-z-]*' | sort -u
}

# check COMMAND PAGE USAGE
check() {
  local command=$1 page=$2 usage=$3 option
  [ -n "$usage" ] || fail "$command --help printed nothing"
  local in_usage in_page
  in_usage=$(options_in_usage "$usage")
  in_page=$(options_in_page "$page")
  for option in $in_usage; do
    grep -qxF -- "$option" <<<"$in_page" || fail "$page has no entry for $command's $option"
  done
  for option in $in_page; do
    [ "$option" = --help ] || grep -qxF -- "$option" <<<"$in_usage" ||
      fail "$page documents $option, which $command --help does not name"
  done
  if grep -n 'scripts/' <<<"$usage"; then fail "$command --help points into the source tree"; fi
  if grep -n 'scripts/' "$page"; then fail "$page points into the source tree"; fi
  echo "$command: $(wc -w <<<"$in_usage") options in --help, each in $(basename "$page")"
}

viewer_usage=$("$viewer" --help) || fail "depthscope --help failed"
check depthscope "$packaging/depthscope.1" "$viewer_usage"
grep -q 'register one with depthscope-register-core <library>' <<<"$viewer_usage" ||
  fail "depthscope --help does not name depthscope-register-core: $viewer_usage"

# The register tool writes its usage on standard error.
register_usage=$("$register_core" --help 2>&1) || fail "depthscope-register-core --help failed"
check depthscope-register-core "$packaging/depthscope-register-core.1" "$register_usage"
