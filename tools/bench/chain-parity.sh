#!/usr/bin/env bash
# Runs the whole-chain reference comparison (SimdChain.*) with
# KFUZZ_CHAIN_DUMP set and compares every render it wrote (output samples,
# per-block gains and gate states) byte for byte with a reference: another
# kfuzz-tests binary, or the folder an earlier run wrote.
# usage: chain-parity.sh REFERENCE_BINARY_OR_FOLDER NEW_KFUZZ_TESTS [WORK_DIR]
set -euo pipefail
reference="$1"; new="$2"; work="${3:-/tmp/kfuzz-chain-parity}"
rm -rf "$work/new"
mkdir -p "$work/new"
if [ -d "$reference" ]; then
    old="$reference"
else
    old="$work/old"
    rm -rf "$old"; mkdir -p "$old"
    KFUZZ_CHAIN_DUMP="$old" "$reference" --gtest_filter='SimdChain.*' > "$work/old.log" &
fi
KFUZZ_CHAIN_DUMP="$work/new" "$new" --gtest_filter='SimdChain.*' > "$work/new.log"
wait
count=$(ls "$old" | wc -l)
[ "$count" -gt 0 ] || { echo "no renders written"; exit 1; }
if diff -rq "$old" "$work/new" > "$work/diff.txt"; then
    echo "$count renders, all the same bytes"
else
    echo "renders differ: $(wc -l < "$work/diff.txt") entries in $work/diff.txt"; head -5 "$work/diff.txt"; exit 1
fi
