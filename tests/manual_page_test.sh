#!/usr/bin/env bash
# The manual page renders without a single warning from groff, all warnings on, and shows the
# project's version.
#
# Usage: manual_page_test.sh MANUAL_PAGE VERSION
set -euo pipefail
page=$1
version=$2

warnings=$(groff -man -ww -z "$page" 2>&1)
if [[ -n $warnings ]]; then
    echo "groff warns about $page:" >&2
    echo "$warnings" >&2
    exit 1
fi
# Plain text, without the overstrikes that make bold letters.
if ! groff -man -Tascii -P-cbou "$page" | grep -q "^premiers $version  "; then
    echo "the page's footer does not show premiers $version" >&2
    exit 1
fi
