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

# as_another_builder FOLDER COMMAND...: runs COMMAND as reprotest (reproducible-builds.org) varies
# a build: as another user where the test runs as root (an id no account has, to whom FOLDER is
# given), with umask 002, in a time zone 14 hours ahead of UTC (Kiritimati's), in French where
# that locale is installed, with FOLDER/home as its home, and without ccache, so that its objects
# are compiled afresh rather than taken from this build's.
as_another_builder() {
    local folder=$1 settings as_user=() id=40000
    shift
    mkdir -p "$folder/home"
    settings=(HOME="$folder/home" TZ='<+14>-14' CCACHE_DISABLE=1)
    if locale -a | grep -ix 'fr_FR.utf-\?8' >/dev/null; then
        settings+=(LC_ALL=fr_FR.UTF-8)
    fi
    if ((EUID == 0)); then
        while getent passwd "$id" >/dev/null || getent group "$id" >/dev/null; do
            ((++id))
        done
        chmod 755 "$work"
        chown -R "$id:$id" "$folder"
        as_user=(setpriv --reuid="$id" --regid="$id" --clear-groups)
    fi
    (umask 002 && env "${settings[@]}" "${as_user[@]}" "$@")
}

# copy_sources SOURCE_DIR COPY: copies the sources of SOURCE_DIR into the folder COPY as a source
# archive holds them, but as they are in the work tree: in a clone, its files but the ignored ones,
# with packaging/commit_time.txt given the last commit's time as git archive gives it; elsewhere
# (an unpacked source archive), its files but the build folders.
copy_sources() {
    local source_dir=$1 copy=$2 top
    mkdir -p "$copy"
    if top=$(git -C "$source_dir" rev-parse --show-toplevel 2>/dev/null) && [[ $top -ef $source_dir ]]; then
        git -C "$source_dir" ls-files -z --cached --others --exclude-standard --deduplicate |
            (cd "$source_dir" && while IFS= read -r -d '' file; do
                if [[ -e $file ]]; then printf '%s\0' "$file"; fi
            done) |
            tar -C "$source_dir" --null -T - -cf - | tar -C "$copy" -xf -
        git -C "$source_dir" log -1 --format=%ct >"$copy/packaging/commit_time.txt"
    else
        tar -C "$source_dir" --exclude=./build -cf - . | tar -C "$copy" -xf -
    fi
}

# build_again PRESET SOURCE_DIR FOLDER: builds the program of the configure preset PRESET again,
# without its tests, from a copy of SOURCE_DIR's sources in FOLDER/source, in FOLDER/build, and
# makes its package in FOLDER/package, all as another builder would (as_another_builder), with
# as many jobs as CMAKE_BUILD_PARALLEL_LEVEL says (the scripts set it to the number of cores).
build_again() {
    local preset=$1 source_dir=$2 folder=$3
    copy_sources "$source_dir" "$folder/source"
    as_another_builder "$folder" bash -c 'cd "$1/source" &&
        cmake --preset "$2" -B "$1/build" -DPREMIERS_BUILD_TESTS=OFF &&
        cmake --build "$1/build" &&
        cpack --config "$1/build/CPackConfig.cmake" -B "$1/package"' \
        build_again "$folder" "$preset" >"$work/build_again.log" 2>&1 ||
        { cat "$work/build_again.log" >&2; fail "the second build failed"; }
}
