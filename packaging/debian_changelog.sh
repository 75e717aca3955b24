#!/usr/bin/env bash
# Writes CHANGELOG.md in Debian's changelog format, which Debian's tools read in a package's
# changelog.gz. Each "## VERSION (YYYY-MM-DD)" section becomes an entry and its "- " items
# become "  * " items; any other line of the file is left out. An entry is signed at midnight
# UTC of its date, a minute later for each older entry of the same day, so that a release made on
# the day of the one before it still comes after it (lintian refuses a latest entry not newer).
#
# Usage: debian_changelog.sh CHANGELOG PACKAGE MAINTAINER > changelog
set -euo pipefail
changelog=$1
package=$2
maintainer=$3

section='^##\ ([^ ]+)\ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$'
# The dates of the sections, newest first.
dates=()
while IFS= read -r line; do
    [[ ! $line =~ $section ]] || dates+=("${BASH_REMATCH[2]}")
done <"$changelog"

# The signature line closing the current entry; empty before the first section.
signature=""
entry=0
while IFS= read -r line; do
    if [[ $line =~ $section ]]; then
        [[ -z $signature ]] || printf '\n%s\n\n' "$signature"
        printf '%s (%s) unstable; urgency=medium\n\n' "$package" "${BASH_REMATCH[1]}"
        older_same_day=0
        for older in "${dates[@]:entry+1}"; do
            [[ $older != "${BASH_REMATCH[2]}" ]] || older_same_day=$((older_same_day + 1))
        done
        signed=$(($(date -u -d "${BASH_REMATCH[2]}" +%s) + 60 * older_same_day))
        signature=" -- $maintainer  $(date -u -R -d "@$signed")"
        entry=$((entry + 1))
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
