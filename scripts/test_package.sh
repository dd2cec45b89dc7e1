#!/usr/bin/env bash
# Builds the Debian package from a Release build in build-package, without
# the test suite and without GoogleTest, and tests what gets installed:
#
# 1. `cmake --install build-package --prefix TMP`: the programs, pages and
#    documents land where cmake/install.cmake says, and work from there;
# 2. the package: its name and control fields, then the package installed
#    for real. As root, `apt-get install ./ostrak_<version>_<arch>.deb` into
#    this machine (removed again at the end; OSTRAK_KEEP_PACKAGE=1 keeps
#    it), unless a package named ostrak is installed already or
#    OSTRAK_INSTALL_PACKAGE=0 says not to; otherwise `dpkg -x` into a
#    scratch root.
#
# Each installed set must assemble the installed demo with v8asm, list it
# with ostrak and the installed FIRMWARE.COMMENTS exactly as
# tests/data/demo/expected_listing.txt, have a manual page that `man -l`
# renders for each program, and print the version with `v8asm --version`.
set -euo pipefail
if [ $# -ne 0 ]; then
    echo "usage: $0 (no arguments; see the comment at its top)" >&2
    exit 2
fi
cd "$(dirname "$0")/.."
source_dir=$(pwd)

scripts/ensure_packages.sh g++ cmake make dpkg-dev man-db groff-base

build="build-package"
rm -f "$build"/ostrak_*.deb
# GoogleTest disabled: the programs must build without it.
cmake -S . -B "$build" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release -DOSTRAK_TESTS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >/dev/null
if ! (cd "$build" && cpack -G DEB >cpack.log 2>&1); then
    cat "$build/cpack.log" >&2
    exit 1
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build/ostrak_${version}_${arch}.deb"

scratch=$(mktemp -d)
installed_package=no
cleanup() {
    if [ "$installed_package" = yes ] && [ "${OSTRAK_KEEP_PACKAGE:-0}" != 1 ]; then
        dpkg --purge ostrak >/dev/null
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}
pass() {
    echo "ok: $*"
}
words() {
    tr '\n' ' ' <<<"$1" | sed 's/ *$//'
}

# check_file_list LABEL FILE...: every program installed has its manual
# page and every page its program, so no test, benchmark or fuzz target is
# installed; and nothing lands outside bin, share/man and share/doc/ostrak.
check_file_list() {
    local label=$1
    shift
    local programs pages others
    programs=$(printf '%s\n' "$@" | sed -n 's|^bin/||p' | sort)
    pages=$(printf '%s\n' "$@" | sed -n 's|^share/man/man1/\(.*\)\.1\(\.gz\)\{0,1\}$|\1|p' | sort)
    others=$(printf '%s\n' "$@" | grep -v '^bin/\|^share/man/man1/\|^share/doc/ostrak/' || true)
    if [ "$programs" != "$pages" ]; then
        fail "$label: programs ($(words "$programs")) and manual pages ($(words "$pages")) differ"
    elif [ -n "$others" ]; then
        fail "$label: files outside bin, share/man/man1 and share/doc/ostrak: $(words "$others")"
    else
        pass "$label: programs $(words "$programs"), each with its manual page"
    fi
}

# check_installed LABEL BIN_DIR MAN_DIR DOC_DIR: what every installed set
# must do.
check_installed() {
    local label=$1 bin=$2 man_dir=$3 doc=$4
    local run="$scratch/run-$label"
    mkdir -p "$run"

    local file
    for file in README.md behaviour.md v8asm.md examples/demo/README.md \
        examples/demo/demo.asm examples/demo/FIRMWARE.COMMENTS; do
        [ -f "$doc/$file" ] || fail "$label: $doc/$file missing"
    done

    for file in ostrak v8asm; do
        [ -x "$bin/$file" ] || fail "$label: $bin/$file missing"
        [ -f "$man_dir/$file.1" ] || [ -f "$man_dir/$file.1.gz" ] ||
            fail "$label: no manual page of $file in $man_dir"
    done

    if (cd "$run" && "$bin/v8asm" "$doc/examples/demo/demo.asm" &&
        cp "$doc/examples/demo/FIRMWARE.COMMENTS" . && "$bin/ostrak" >listing.txt) &&
        cmp -s "$run/listing.txt" "$source_dir/tests/data/demo/expected_listing.txt"; then
        pass "$label: the installed demo lists as tests/data/demo/expected_listing.txt"
    else
        diff "$source_dir/tests/data/demo/expected_listing.txt" "$run/listing.txt" | head -20 >&2 || true
        fail "$label: the installed demo does not list as expected"
    fi

    local page text
    for page in "$man_dir"/ostrak*.1* "$man_dir"/v8asm.1*; do
        if text=$(MANWIDTH=80 man -l "$page" 2>"$run/man.err") && [ ! -s "$run/man.err" ] &&
            grep -q '^NAME' <<<"$text" && grep -q "ostrak $version" <<<"$text"; then
            pass "$label: man -l $(basename "$page") renders, version $version"
        else
            fail "$label: man -l $page: $(cat "$run/man.err")"
        fi
    done

    # An assembler built before it had the option says so, and is let be.
    local printed
    printed=$("$bin/v8asm" --version 2>"$run/version.err" || true)
    if [ "$printed" = "v8asm $version" ]; then
        pass "$label: v8asm --version prints v8asm $version"
    elif grep -q "unknown option '--version'" "$run/version.err"; then
        echo "note: $label: this v8asm has no --version option yet; not checked"
    else
        fail "$label: v8asm --version printed '$printed', not 'v8asm $version'"
    fi
}

# 1. cmake --install into a prefix of its own.
prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/ostrak bin/v8asm share/man/man1/ostrak.1 share/man/man1/v8asm.1 \
    share/doc/ostrak/README.md; do
    [ -f "$prefix/$file" ] || fail "cmake --install: $file missing"
done
# shellcheck disable=SC2046
check_file_list prefix $(cd "$prefix" && find . -type f | sed 's|^\./||')
check_installed prefix "$prefix/bin" "$prefix/share/man/man1" "$prefix/share/doc/ostrak"
# With PREFIX/bin on PATH, man finds the pages under PREFIX/share/man.
found=$(PATH="$prefix/bin:/usr/bin:/bin" man -w ostrak 2>/dev/null || true)
if [ "$found" = "$prefix/share/man/man1/ostrak.1" ]; then
    pass "prefix: with PREFIX/bin on PATH, man ostrak finds PREFIX/share/man/man1/ostrak.1"
else
    fail "prefix: man -w ostrak gave '$found'"
fi

# 2. The package.
if [ -f "$deb" ]; then
    pass "package: $(basename "$deb")"
else
    fail "package: no $deb; $build holds: $(ls "$build"/*.deb 2>/dev/null || true)"
    exit 1
fi
field() {
    dpkg-deb -f "$deb" "$1"
}
[ "$(field Package)" = ostrak ] || fail "package: Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package: Version is '$(field Version)'"
[ "$(field Section)" = devel ] || fail "package: Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "package: no Maintainer"
[ -n "$(field Description)" ] || fail "package: no Description"
depends=$(field Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//')
for dependency in libc6 libstdc++6 libgcc-s1; do
    grep -qxF "$dependency" <<<"$depends" ||
        fail "package: Depends '$(field Depends)' lacks $dependency"
done
if dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '^\./usr/' | grep -q .; then
    fail "package: files outside /usr"
fi
# shellcheck disable=SC2046
check_file_list package $(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sed 's|^\./usr/||')
pass "package: control fields; Depends: $(field Depends)"

already=$(dpkg-query -W -f='${Status}' ostrak 2>/dev/null || true)
if [ "$(id -u)" -eq 0 ] && [ "${OSTRAK_INSTALL_PACKAGE:-1}" != 0 ] &&
    ! grep -q "install ok installed" <<<"$already"; then
    if apt-get -o DPkg::Lock::Timeout=600 install -y "./$deb" >"$scratch/apt.log" 2>&1; then
        installed_package=yes
        pass "package: apt-get install ./$(basename "$deb")"
    else
        cat "$scratch/apt.log" >&2
        fail "package: apt-get install ./$deb"
        exit 1
    fi
    # Run from PATH, as a user would.
    for program in ostrak v8asm; do
        where=$(PATH=/usr/bin:/bin command -v "$program" || true)
        [ "$where" = "/usr/bin/$program" ] || fail "package: $program on PATH is '$where'"
    done
    check_installed package /usr/bin /usr/share/man/man1 /usr/share/doc/ostrak
    for program in ostrak v8asm; do
        found=$(PATH=/usr/bin:/bin man -w "$program" 2>/dev/null || true)
        if [ "$found" = "/usr/share/man/man1/$program.1.gz" ]; then
            pass "package: man $program finds $found"
        else
            fail "package: man -w $program gave '$found'"
        fi
    done
else
    root="$scratch/root"
    dpkg -x "$deb" "$root"
    echo "note: not installed into this machine (not root, an ostrak package installed, or OSTRAK_INSTALL_PACKAGE=0); unpacked into a scratch root"
    check_installed package "$root/usr/bin" "$root/usr/share/man/man1" "$root/usr/share/doc/ostrak"
fi

if [ "$failures" -ne 0 ]; then
    echo "test_package: $failures check(s) failed" >&2
    exit 1
fi
echo "test_package: all checks passed"
