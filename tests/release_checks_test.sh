#!/usr/bin/env bash
# scripts/release.sh where no release can be made: it must refuse at once, with status 1 and its
# reason, before it installs or builds anything (no build folder). Each case is a copy of the
# sources: alone, inside another git work tree, in a clone without a commit, and in a clone whose
# tracked files differ from the last commit.
#
# Usage: release_checks_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1

source "$(dirname "$0")/package_test_support.sh"
commit() {
    git -c user.name=test -c user.email=test@example.invalid commit -q -m "$1"
}

# case_of NAME MESSAGE PREPARE: copies the sources into a folder of their own, runs PREPARE
# there, then the copy's release script, which must refuse, saying MESSAGE.
case_of() {
    local name=$1 message=$2 prepare=$3 folder=$work/$1 status=0
    copy_sources "$source_dir" "$folder/outer/premiers"
    (cd "$folder/outer/premiers" && eval "$prepare")
    (cd "$folder/outer/premiers" && scripts/release.sh) >"$folder/output" 2>&1 </dev/null || status=$?
    ((status == 1)) || fail "$name: release.sh ended with status $status; it said: $(cat "$folder/output")"
    grep -qF -- "$message" "$folder/output" || fail "$name: release.sh did not say \"$message\"; it said: $(cat "$folder/output")"
    [[ ! -e $folder/outer/premiers/build ]] || fail "$name: release.sh built before refusing"
}

case_of "no clone" "is not a git clone" ":"
# An unpacked source archive in a folder of another project's clone.
case_of "inside another work tree" "is not a clone of premiers but a folder inside the git work tree" \
    "git -C .. init -q"
case_of "no commit" "has no commit yet" "git init -q"
case_of "changed files" "The tracked files differ from the last commit" \
    "git init -q && git add -A && commit sources && echo >>README.md"
