#!/usr/bin/env bash
# Checks that every C++ file of the repository is laid out as .clang-format says. Layouts differ
# from one clang-format version to the next, so only the version the tree is kept with judges it;
# another version, or none, skips the check (exit 77).
#
# Usage: format_test.sh SOURCE_DIR
set -euo pipefail
cd "$1"
kept_with=14

formatter=""
for candidate in clang-format "clang-format-$kept_with"; do
    if command -v "$candidate" >/dev/null &&
        [[ $("$candidate" --version) =~ version\ ([0-9]+)\. ]] && ((BASH_REMATCH[1] == kept_with)); then
        formatter=$candidate
        break
    fi
done
if [[ -z $formatter ]]; then
    echo "format: no clang-format $kept_with here, layout not checked" >&2
    exit 77
fi

mapfile -t files < <(git ls-files '*.cpp' '*.hpp' 2>/dev/null || find src tests bench fuzz -name '*.[ch]pp')
"$formatter" --style=file --dry-run --Werror "${files[@]}"
