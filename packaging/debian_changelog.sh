#!/usr/bin/env bash
# Writes CHANGELOG.md in Debian's changelog format, which Debian's tools read in a package's
# changelog.gz. Each "## VERSION (YYYY-MM-DD)" section becomes an entry and its "- " items
# become "  * " items; any other line of the file is left out.
#
# Usage: debian_changelog.sh CHANGELOG PACKAGE MAINTAINER > changelog
set -euo pipefail
changelog=$1
package=$2
maintainer=$3

# The signature line closing the current entry; empty before the first section.
signature=""
while IFS= read -r line; do
    if [[ $line =~ ^##\ ([^ ]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$ ]]; then
        [[ -z $signature ]] || printf '\n%s\n\n' "$signature"
        printf '%s (%s) unstable; urgency=medium\n\n' "$package" "${BASH_REMATCH[1]}"
        signature=" -- $maintainer  $(date -u -R -d "${BASH_REMATCH[2]}")"
    elif [[ -n $signature && $line == "- "* ]]; then
        printf '  * %s\n' "${line#- }"
    elif [[ -n $signature && $line == "  "* ]]; then
        printf '  %s\n' "$line"
    fi
done <"$changelog"
if [[ -z $signature ]]; then
    echo "$changelog has no section headed \"## VERSION (YYYY-MM-DD)\"" >&2
    exit 1
fi
printf '\n%s\n' "$signature"
