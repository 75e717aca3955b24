# Sourced by the scripts that install what they need before they build. need and need_file gather
# the Debian packages missing in missing; install_missing installs them (scripts/install_packages.sh).
# need_test_tools, need_windows_tools, need_release_tools and need_cross_tools gather what each
# script needs, so that .ci/run can install all of it at once. clang_links_fuzzers tells whether
# the fuzzers can be built; lint_debian_package checks a package.

missing=()

# Builds and test runs take as many jobs as the machine has cores (nproc: those this process may
# run on), unless the caller gives other counts; the presets fix none.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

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

# What scripts/test.sh builds and tests with: the ci preset's build, every test.
need_test_tools() {
    need cmake cmake
    need g++ g++
    need make make
    need groff groff-base          # the manual page test renders it with warnings on
    need dpkg-shlibdeps dpkg-dev   # the package's dependencies
    need file file                 # cpack finds the programs to compute them for with it
    need lintian lintian           # the package test checks the package with it
    need strip-nondeterminism strip-nondeterminism   # cpack's packages made the same for any builder
    need_file /usr/lib/locale/fr_FR.utf8 locales-all   # the install test runs apt in French too
    need_file /usr/include/gtest/gtest.h libgtest-dev
}

# What scripts/windows.sh builds and tests with: mingw-w64, wine, GoogleTest for both systems.
need_windows_tools() {
    need cmake cmake
    need make make
    need g++ g++                                               # the end-to-end tests, run from this system
    need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
    # wine64 alone runs a console program without a display; its loader is in /usr/lib/wine.
    command -v wine >/dev/null || [[ -x /usr/lib/wine/wine64 ]] || missing+=(wine64)
    need_file /usr/include/gtest/gtest.h libgtest-dev          # for this system
    need_file /usr/src/googletest/CMakeLists.txt googletest    # built for Windows
    need strip-nondeterminism strip-nondeterminism             # the zip made the same for any builder
}

# What scripts/release.sh makes the release's files with, but git, which it needs first.
need_release_tools() {
    need cmake cmake
    need g++ g++
    need make make
    need dpkg-shlibdeps dpkg-dev                     # the package's dependencies
    need file file                                   # cpack finds the programs to compute them for with it
    need strip-nondeterminism strip-nondeterminism   # the packages' owners, modes and dates fixed
    need lintian lintian                             # the package checked before it is published
    need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
}

# What the presets for other processors build and test with (scripts/install_cross_tools.sh): the
# cross compilers, qemu-user, GoogleTest's sources to build it for them.
need_cross_tools() {
    local target
    for target in aarch64-linux-gnu s390x-linux-gnu i686-linux-gnu mips-linux-gnu; do
        need "$target-g++" "g++-$target"
    done
    command -v qemu-aarch64 >/dev/null && command -v qemu-s390x >/dev/null && command -v qemu-i386 >/dev/null &&
        command -v qemu-mips >/dev/null || missing+=(qemu-user)
    need_file /usr/src/googletest/CMakeLists.txt googletest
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
