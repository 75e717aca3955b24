# Sourced by the scripts that install what they need before they build. need and need_file gather
# the Debian packages missing in missing; install_missing installs them (scripts/install_packages.sh).
# fuzzing_clang finds the clang++ the fuzzers are built with.

missing=()

# need COMMAND PACKAGE: the package is missing when the command is.
need() {
    command -v "$1" >/dev/null || missing+=("$2")
}

# need_file FILE PACKAGE: the package is missing when the file is.
need_file() {
    [[ -e $1 ]] || missing+=("$2")
}

install_missing() {
    "$(dirname "${BASH_SOURCE[0]}")/install_packages.sh" "${missing[@]}"
    missing=()
}

# fuzzing_clang: prints the first clang++ that links a libFuzzer target, plain clang++ first, then
# the versioned ones, newest first (a clang without Debian's libclang-rt-dev links none); fails
# when none does.
fuzzing_clang() {
    local candidate
    for candidate in clang++ $(compgen -c clang++- | grep -E '^clang\+\+-[0-9]+$' | sort -t- -k2,2nr -u); do
        command -v "$candidate" >/dev/null || continue
        if echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
            "$candidate" -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null; then
            command -v "$candidate"
            return 0
        fi
    done
    return 1
}
