#!/usr/bin/env bash
# Fetches a library named in third_party/pins as its Debian source package and cross-builds it
# as a static library for the target of a C compiler, into a cache folder keyed by everything
# that goes into the build (package, version, arguments, flags, target, compiler, this recipe).
# The fetch goes through an apt configuration of its own (deb-src lines made from the machine's
# deb lines, its own lists and cache), so the machine's apt set-up is never changed; apt checks
# the downloads against the archive's signed index, and dpkg-source checks them against the
# .dsc and applies Debian's patches.
#
#   third_party/build.sh folder NAME CC WORK   prints the cache folder NAME builds into
#   third_party/build.sh libraries NAME CC WORK  prints the static libraries NAME installs
#   third_party/build.sh system_libraries NAME CC WORK  prints the system libraries they call
#   third_party/build.sh build NAME CC WORK    builds NAME unless that folder is complete
#   third_party/build.sh tools                 the Debian packages this step needs (for setup.sh)
# CC is the C compiler (its -dumpmachine is the target), WORK a folder of the build tree for
# the apt configuration and the logs.
#   TUNARI_THIRD_PARTY_CACHE   the cache (default WORK/cache); point several build trees at one
#                              folder to share the builds; concurrent builds take a lock
#   TUNARI_THIRD_PARTY_SOURCES an apt sources file (one-line or deb822 form) to fetch from instead
#                              of the machine's own archives
#   TUNARI_BUILD_JOBS          make jobs at once (default: the number of processors)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
pins="$here/pins"
# Raised when the way a library is built changes, so that every cached build is redone.
recipe_revision=1

fail() { echo "third-party: $*" >&2; exit 1; }

# pin_values NAME KEY TRIPLET: the values of KEY and of KEY.TRIPLET in block NAME, one line.
pin_values() {
    awk -v block="[$1]" -v key="$2" -v special="$2.$3" '
        /^[[:space:]]*(#|$)/ { next }
        /^\[/ { inside = ($0 == block); next }
        inside {
            name = $0; sub(/[[:space:]]*=.*/, "", name)
            value = $0; sub(/^[^=]*=[[:space:]]*/, "", value)
            if (name == key || name == special) joined = joined (joined == "" ? "" : " ") value
        }
        END { print joined }' "$pins"
}

# expand TEXT: the placeholders of the pin file replaced.
expand() {
    local text="${1//\{triplet\}/$triplet}"
    printf '%s' "${text//\{cc\}/$cc}"
}

load_pin() {
    grep -qx "\[$name\]" "$pins" || fail "no library [$name] in $pins"
    package="$(pin_values "$name" package "$triplet")"
    version="$(pin_values "$name" version "$triplet")"
    [ -n "$package" ] && [ -n "$version" ] || fail "[$name] in $pins needs a package and a version"
    configure_args="$(expand "$(pin_values "$name" configure "$triplet")")"
    cflags="$(expand "$(pin_values "$name" cflags "$triplet")")"
    libraries="$(pin_values "$name" libraries "$triplet")"
    [ -n "$libraries" ] || fail "[$name] in $pins names no libraries"
    local compiler description
    compiler="$("$cc" --version | head -n 1)"
    description="recipe $recipe_revision
target $triplet
compiler $compiler
package $package $version
configure $configure_args
cflags $cflags
libraries $libraries"
    key="$(printf '%s\n' "$description" | sha256sum | cut -c1-16)"
    # Paths leave out a version's epoch ("7:"): make takes a colon in a path for a rule.
    folder="$cache/$triplet/$name-${version#*:}-$key"
    key_description="$description"
}

# The machine's deb lines as deb-src lines, in both forms apt reads.
private_sources() {
    local parts="$work/apt/sources.list.d"
    rm -rf "$parts"
    mkdir -p "$parts"
    if [ -n "${TUNARI_THIRD_PARTY_SOURCES:-}" ]; then
        case "$TUNARI_THIRD_PARTY_SOURCES" in
            *.sources) cp "$TUNARI_THIRD_PARTY_SOURCES" "$parts/given.sources" ;;
            *) cp "$TUNARI_THIRD_PARTY_SOURCES" "$parts/given.list" ;;
        esac
        return
    fi
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        sed -E 's/^Types:.*/Types: deb-src/' "$file" >"$parts/$(basename "$file")"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -nE 's/^[[:space:]]*deb([[:space:]])/deb-src\1/p' "$file" >"$parts/$(basename "$file" .list).list"
    done
}

apt_options() {
    printf '%s\n' -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/apt/sources.list.d" \
        -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o "APT::Get::List-Cleanup=false"
}

# Downloads the .dsc and its files into the current folder.
download_source() {
    local options
    mapfile -t options < <(apt_options)
    private_sources
    mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
    apt-get -q "${options[@]}" update >"$log" 2>&1 || { tail -n 20 "$log" >&2; fail "apt-get update with the private sources in $work/apt failed (log: $log)"; }
    # The upstream signature (.asc) that the .dsc lists is missing on some mirrors, which makes
    # apt report a failure although everything else arrived: the .dsc decides below.
    apt-get -q "${options[@]}" source --download-only "$package=$version" >>"$log" 2>&1 || true
    if [ ! -f "${package}_${version#*:}.dsc" ]; then
        local known
        known="$(apt-cache "${options[@]}" showsrc "$package" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | paste -sd' ')"
        echo "third-party: the Debian archive has no source package $package at version $version." >&2
        echo "    It has: ${known:-no version of $package at all}" >&2
        echo "    Sources tried: $(cat "$work"/apt/sources.list.d/* | grep -E '^(deb-src|URIs|Suites)' | paste -sd' ')" >&2
        echo "    Either pin a version the archive has in $pins (and THIRD_PARTY.md)," >&2
        echo "    or give an apt sources file of an archive that keeps this one (for example" >&2
        echo "    'deb-src http://snapshot.debian.org/archive/debian/<date>/ bookworm main') as" >&2
        echo "    TUNARI_THIRD_PARTY_SOURCES. apt's output: $log" >&2
        exit 1
    fi
}

# Unpacks the pinned source into the shared sources folder, once per version.
unpack_source() {
    source_tree="$cache/sources/$package-${version#*:}"
    [ -f "$source_tree.unpacked" ] && return
    local downloads="$work/apt/downloads/$package-${version#*:}"
    rm -rf "$downloads" "$source_tree"
    mkdir -p "$downloads" "$cache/sources"
    (cd "$downloads" && download_source)
    local dsc="$downloads/${package}_${version#*:}.dsc" missing
    # A listed upstream signature that did not arrive is dropped from a copy of the .dsc, so
    # that dpkg-source still checks every other file's checksums.
    missing="$(awk '/^Files:/ { files = 1; next } /^[^ ]/ { files = 0 } files { print $3 }' "$dsc" |
               while read -r file; do [ -f "$downloads/$file" ] || echo "$file"; done)"
    if [ -n "$missing" ]; then
        if grep -qv '\.asc$' <<<"$missing"; then
            fail "the archive did not send $(paste -sd' ' <<<"$missing") of $package $version (log: $log)"
        fi
        local copy="$downloads/unsigned-${package}.dsc"
        awk -v missing="$missing" 'BEGIN { n = split(missing, list, "\n"); for (i = 1; i <= n; i++) gone[list[i]] = 1 }
             /^-----BEGIN PGP SIGNATURE/ { exit } /^-----BEGIN PGP SIGNED/ { header = 1; next }
             header { if ($0 == "") header = 0; next }
             /^ / && ($NF in gone) { next } { print }' "$dsc" >"$copy"
        dsc="$copy"
    fi
    dpkg-source -x "$dsc" "$source_tree" >>"$log" 2>&1 ||
        { tail -n 20 "$log" >&2; fail "dpkg-source could not unpack $package $version (log: $log)"; }
    touch "$source_tree.unpacked"
}

build_library() {
    if [ -f "$folder/installed" ]; then
        return
    fi
    mkdir -p "$cache/$triplet" "$work/logs"
    log="$work/logs/$name-$triplet.log"
    exec 9>"$cache/$triplet/.$name.lock"
    flock 9
    [ -f "$folder/installed" ] && return
    echo "third-party: building $package $version for $triplet into $folder (log: $log)"
    : >"$log"
    (
        exec 8>"$cache/.sources.lock"
        flock 8
        unpack_source
    )
    source_tree="$cache/sources/$package-${version#*:}"
    local scratch="$folder.build" jobs
    jobs="${TUNARI_BUILD_JOBS:-$(nproc)}"
    rm -rf "$folder" "$scratch"
    mkdir -p "$scratch"
    local -a arguments
    read -r -a arguments <<<"$configure_args"
    if ! (cd "$scratch" && CC="$cc" CFLAGS="$cflags" "$source_tree/configure" --prefix="$folder" "${arguments[@]}" &&
          make -j "$jobs" && make install) >>"$log" 2>&1; then
        tail -n 30 "$log" >&2
        fail "building $package $version for $triplet failed (log: $log)"
    fi
    local library
    for library in $libraries; do
        [ -f "$folder/lib/lib$library.a" ] || fail "$package $version installed no lib$library.a into $folder/lib"
    done
    rm -rf "$scratch"
    printf '%s\n' "$key_description" >"$folder/installed"
}

command="${1:-}"
case "$command" in
    tools)
        # dpkg-dev brings dpkg-source, make, patch and the decompressors; apt is always there.
        # FFmpeg's x86 routines are assembled by nasm.
        echo dpkg-dev make util-linux nasm
        exit 0 ;;
    folder|libraries|system_libraries|build) [ $# -eq 4 ] || fail "usage: $0 $command NAME CC WORK" ;;
    *) fail "usage: $0 folder|libraries|system_libraries|build NAME CC WORK, or $0 tools" ;;
esac
name="$2" cc="$3" work="$4"
triplet="$("$cc" -dumpmachine)" || fail "cannot run the C compiler $cc"
mkdir -p "$work"
work="$(cd "$work" && pwd)"
cache="${TUNARI_THIRD_PARTY_CACHE:-$work/cache}"
load_pin
case "$command" in
    folder) echo "$folder" ;;
    libraries) echo "$libraries" ;;
    system_libraries) pin_values "$name" system_libraries "$triplet" ;;
    build) build_library ;;
esac
