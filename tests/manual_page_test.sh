#!/usr/bin/env bash
# The manual page renders without a single warning from groff, all warnings on, and shows the
# project's version and the release's date: that of CHANGELOG.md's newest section, read here on
# its own, so that a page dated by hand or by another rule fails.
#
# Usage: manual_page_test.sh MANUAL_PAGE VERSION CHANGELOG
set -euo pipefail
page=$1
version=$2
changelog=$3

warnings=$(groff -man -ww -z "$page" 2>&1)
if [[ -n $warnings ]]; then
    echo "groff warns about $page:" >&2
    echo "$warnings" >&2
    exit 1
fi
release_date=$(sed -nE '/^## [^ ]+ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$/{s//\1/p;q}' "$changelog")
if [[ -z $release_date ]]; then
    echo "$changelog has no section headed \"## VERSION (YYYY-MM-DD)\"" >&2
    exit 1
fi
# Plain text, without the overstrikes that make bold letters. The footer holds the version, the
# date and the page's name.
footer=$(groff -man -Tascii -P-cbou "$page" | grep "PREMIERS(1)$" | tail -n 1)
if ! [[ $footer =~ ^premiers\ $version\ +([^ ]+)\ +PREMIERS\(1\)$ ]]; then
    echo "the page's footer does not show premiers $version: $footer" >&2
    exit 1
fi
if [[ ${BASH_REMATCH[1]} != "$release_date" ]]; then
    echo "the page is dated ${BASH_REMATCH[1]}, the newest section of $changelog $release_date" >&2
    exit 1
fi
