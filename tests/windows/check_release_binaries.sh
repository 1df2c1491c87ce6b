#!/usr/bin/env bash
# The binaries of the release archive as an integrator gets them: stripped (no debug section),
# each with a version resource of this version and a debug link to its symbols, which the
# symbols archive holds in the same layout; those resolve the address of ZelMain in zelmpi.dll
# to its name, which the stripped module alone cannot. The imports and exports of each binary
# are those of the binary the build made (stripping changes nothing the loader reads).
#   check_release_binaries.sh TOOL_PREFIX ARCHIVE SYMBOLS_ARCHIVE VERSION BUILT_DIR
# TOOL_PREFIX: e.g. i686-w64-mingw32- (objdump, addr2line, windres); BUILT_DIR: the build's
# runtime folder (the module, the stand-ins and zelhost.exe; the Ethernet DLLs in ethernet/).
set -uo pipefail
tools=$1 archive=$(realpath "$2") symbols=$(realpath "$3") version=$4 built=$5
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

for file in "$archive" "$symbols"; do
    [ -f "$file" ] || { echo "FAILED: no archive at '$file' (cpack -G ZIP)"; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/zelmpi-binaries.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/release" "$work/stripped-only"
(cd "$work/release" && cmake -E tar xf "$archive" && cmake -E tar xf "$symbols") ||
    { echo "FAILED: cannot unpack the archives"; exit 1; }
(cd "$work/stripped-only" && cmake -E tar xf "$archive") || exit 1

IFS=. read -r major minor patch <<<"$version"
binaries=$(cd "$work/release" && find . -name '*.dll' -o -name '*.exe' | sed 's|^\./||' | sort)
[ "$(echo "$binaries" | wc -l)" -eq 7 ] || fail "expected 7 binaries, found: $binaries"
for binary in $binaries; do
    path=$work/release/$binary
    sections=$("${tools}objdump" -h "$path" | awk '$1 ~ /^[0-9]+$/ {print $2}')
    debug=$(echo "$sections" | grep '^\.debug' | tr '\n' ' ')
    [ -z "$debug" ] || fail "$binary keeps debug sections: $debug"
    echo "$sections" | grep -qx '\.gnu_debuglink' || fail "$binary has no debug link"
    [ -s "$path.debug" ] || fail "the symbols archive has no $binary.debug"
    resource=$("${tools}windres" -i "$path" -O rc 2>&1)
    echo "$resource" | grep -q "FILEVERSION $major, $minor, $patch, 0" ||
        fail "$binary: no version resource of $version: $resource"
    for value in "\"FileVersion\", \"$version\"" "\"ProductVersion\", \"$version\"" \
        "\"OriginalFilename\", \"$(basename "$binary")\""; do
        echo "$resource" | grep -qF "VALUE $value" || fail "$binary: no VALUE $value"
    done
    case $binary in
    ethernet/*) original=$built/$binary ;;
    *) original=$built/$(basename "$binary") ;;
    esac
    tables() { "${tools}objdump" -p "$1" | sed -n '/^There is an import table/,/^The .rsrc/p'; }
    built_tables=$(tables "$original")
    if [ -z "$built_tables" ] || [ "$built_tables" != "$(tables "$path")" ]; then
        fail "$binary: imports or exports differ from the build's $original"
    fi
done

# ZelMain's address: the image base plus its export's RVA.
module=$work/release/zelmpi.dll
base=$("${tools}objdump" -p "$module" | awk '$1 == "ImageBase" {print $2}')
rva=$("${tools}objdump" -p "$module" | awk '/Export RVA/ {print $(NF - 2); exit}')
address=$(printf '0x%x' $((0x$base + 0x$rva)))
resolved=$("${tools}addr2line" -f -e "$module" "$address" | head -n 1)
case $resolved in
ZelMain | ZelMain@4) ;;
*) fail "the symbols resolve $address in zelmpi.dll to '$resolved', not ZelMain" ;;
esac
alone=$("${tools}addr2line" -f -e "$work/stripped-only/zelmpi.dll" "$address" | head -n 1)
[ "$alone" = "??" ] || fail "the stripped zelmpi.dll alone names $address: '$alone'"

[ "$failures" -eq 0 ] || exit 1
echo "7 stripped binaries with version $version and their symbols; $address is $resolved"
