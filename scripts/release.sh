#!/usr/bin/env bash
# Makes the files of a release from the last commit, in build/dist: the source archive
# premiers-VERSION.tar.gz (the tracked files, scripts/source_archive.sh), the Debian package,
# checked by lintian, the Windows zip, and SHA256SUMS over the three. Installs from the Debian
# packages what this machine lacks for that. Every file is dated from the last commit, and owes
# nothing to the builder's umask, time zone, user, language or folder, so that the same commit
# gives the same bytes here and on any machine alike; the work tree must therefore be a clone
# holding that commit, unchanged, which is checked before the builds. Nor do they owe anything to
# the builder's folders or environment: the build folders they come from are removed and made
# afresh, and the builds see the environment's PATH and HOME alone.
#
# Usage: scripts/release.sh
# Check the files afterwards with: (cd build/dist && sha256sum -c SHA256SUMS)
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
if (($# > 0)); then
    echo "$0 takes no arguments" >&2
    exit 2
fi
# The packages mend what they would take from these; anything else made here takes them fixed.
umask 022
export TZ=UTC

need git git
if ! top=$(git rev-parse --show-toplevel 2>/dev/null); then
    echo "$PWD is not a git clone: a release is made from a commit (its source archive too)" >&2
    exit 1
fi
if ! [[ $top -ef $PWD ]]; then
    echo "$PWD is not a clone of premiers but a folder inside the git work tree $top (an unpacked" \
        "source archive?): a release is made from a commit of premiers, in a clone of its own" >&2
    exit 1
fi
if ! git rev-parse --verify --quiet HEAD >/dev/null; then
    echo "This clone has no commit yet: a release is made from the last commit" >&2
    exit 1
fi
if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "The tracked files differ from the last commit: commit or stash the changes first, so" \
        "that the source archive and the programs come from the same sources" >&2
    exit 1
fi

need_release_tools
install_missing

# An earlier configure of these folders (with other options, PREMIERS_MULTIARCH=OFF) would be
# reused by the presets, and its objects with it: the release is built from nothing.
rm -rf build/release build/windows-release
# Flags the environment holds (CXXFLAGS, LDFLAGS, as dpkg-buildflags exports them), a compiler
# (CXX), CMake's defaults or SOURCE_DATE_EPOCH would change the programs' bytes, and Linux's linker
# flags fail the Windows build. Left out rather than refused: the release's flags are the
# project's own, and a shell set up to build Debian packages need not be left to make a release.
left_out=()
for name in CFLAGS CXXFLAGS CPPFLAGS LDFLAGS; do
    [[ -z ${!name:-} ]] || left_out+=("$name")
done
if ((${#left_out[@]} > 0)); then
    echo "The release is built with the project's flags alone: ${left_out[*]} of the environment left out"
fi
project_only=(env -i PATH="$PATH" HOME="${HOME:-/}" TZ=UTC)

"${project_only[@]}" cmake --workflow --preset release
"${project_only[@]}" cpack --preset release
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
package=premiers_${version}_$(dpkg --print-architecture).deb
lint_debian_package "build/release/$package"
"${project_only[@]}" cmake --workflow --preset windows-release

dist=build/dist
rm -rf "$dist"
mkdir -p "$dist"
source_archive=premiers-$version.tar.gz
zip=premiers-$version-win64.zip
scripts/source_archive.sh "$version" "$dist/$source_archive"
cp "build/release/$package" "build/windows-release/$zip" "$dist/"
# Named in a fixed order: a glob's order follows the language's collation.
(cd "$dist" && sha256sum -- "$source_archive" "$package" "$zip" >SHA256SUMS)
echo "Release $version of commit $(git rev-parse --short HEAD), in $dist:"
cat "$dist/SHA256SUMS"
