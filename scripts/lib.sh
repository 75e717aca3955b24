# Sourced by the scripts that install what they need before they build. need and need_file gather
# the Debian packages missing in missing; install_missing installs them (scripts/install_packages.sh).
# clang_links_fuzzers tells whether the fuzzers can be built; lint_debian_package checks a package.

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

# clang_links_fuzzers: whether clang++, the fuzz preset's compiler, links a libFuzzer target (a
# clang without Debian's libclang-rt-dev links none).
clang_links_fuzzers() {
    command -v clang++ >/dev/null &&
        echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
        clang++ -x c++ -fsanitize=fuzzer - -o /dev/null 2>/dev/null
}

# lint_debian_package PACKAGE: runs lintian on PACKAGE, and fails, showing them, on its errors and
# warnings and on the informational tags of a program built or stripped short of Debian's rules.
lint_debian_package() {
    local report
    report=$(lintian -I --fail-on none "$1") || { echo "lintian could not check $1" >&2; return 1; }
    if grep -E '^[EW]: |: (hardening-no-(bindnow|fortify-functions|pie)|binary-has-unneeded-section|unstripped-binary-or-object) ' \
        <<<"$report" >&2; then
        echo "lintian finds $1 wanting (above)" >&2
        return 1
    fi
}
