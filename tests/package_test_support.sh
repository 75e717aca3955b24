# What the package tests share, sourced by them: a work folder removed when the test ends, fail,
# cpack, and one short session of the packaged program.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "$*" >&2
    exit 1
}

# make_package CPACK_CONFIG FOLDER: makes the package in FOLDER, showing cpack's output if it fails.
make_package() {
    cpack --config "$1" -B "$2" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack failed"; }
}

# run_packaged_session VERSION COMMAND...: runs the packaged program (COMMAND) in $work/session,
# which it leaves as the current folder, silently to 30 into f.txt; it must end with status 0 and
# show VERSION in its banner. The caller checks f.txt.
run_packaged_session() {
    local version=$1 status=0
    shift
    mkdir "$work/session"
    cd "$work/session"
    printf 'n f.txt 30 2\n\n' | "$@" >console.txt || status=$?
    ((status == 0)) || fail "the packaged program ended with status $status"
    grep -q "premiers $version - " console.txt || fail "the packaged program does not show version $version"
}
