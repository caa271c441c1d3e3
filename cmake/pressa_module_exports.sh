#!/bin/sh
# Writes what a program must export to a module it loads (see PressaPageModule.cmake):
#   $1 nm, $2 the module, $3 the dynamic list, $4 the linker script; then the host's archives.
# The dynamic list names every symbol of the module: the program exports those it defines, so
# that the module's references, and its own copies of inline code, bind to the program's. The
# linker script keeps the archive members that define what the module lacks.
set -eu
nm=$1 module=$2 dynlist=$3 keep=$4
shift 4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$nm" -D --format=posix "$module" | awk '{ sub(/@.*/, "", $1); print $1 }' | sort -u >"$tmp/all"
"$nm" -D --undefined-only --format=posix "$module" | awk '{ sub(/@.*/, "", $1); print $1 }' | sort -u >"$tmp/undefined"
"$nm" -g --defined-only --format=posix "$@" | awk 'NF >= 2 && $2 != "U" { print $1 }' | sort -u >"$tmp/defined"
comm -12 "$tmp/undefined" "$tmp/defined" >"$tmp/wanted"
{ echo "{"; awk '{ print "  " $0 ";" }' "$tmp/all"; echo "};"; } >"$tmp/dynlist"
{ echo "EXTERN("; awk '{ print "  " $0 }' "$tmp/wanted"; echo ")"; } >"$tmp/keep"
cmp -s "$tmp/dynlist" "$dynlist" || cp "$tmp/dynlist" "$dynlist"
cmp -s "$tmp/keep" "$keep" || cp "$tmp/keep" "$keep"
