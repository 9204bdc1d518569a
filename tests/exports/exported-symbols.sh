#!/usr/bin/env bash
# Checks what a built module exports: its format's entry points and nothing of
# the program's own code (a kernel table, the embedded resources, a class).
# Besides the entry points only the C++ library's template instances in
# namespace std may appear, which the compiler exports whatever the
# visibility. Usage: exported-symbols.sh MODULE ENTRY_POINT...
set -euo pipefail
module="$1"; shift

symbols=$(nm -D --defined-only --format=posix "$module" | awk '{ print $1 }')

status=0
for entry in "$@"; do
    if ! grep -qxF "$entry" <<< "$symbols"; then
        echo "$module does not export its entry point $entry"
        status=1
    fi
done

# Mangled names in namespace std: functions and data (_ZNSt..., _ZSt...), their
# typeinfo and vtables (_ZTI, _ZTS, _ZTV), guard variables and local statics.
std_names='^_Z(T[ISV]|GV|Z)?N?[rVKRO]*St'
extra=$(grep -vxF -f <(printf '%s\n' "$@") <<< "$symbols" | grep -Ev "$std_names" || true)
if [ -n "$extra" ]; then
    echo "$module exports symbols beyond its entry points:"
    c++filt <<< "$extra" | sed 's/^/    /'
    status=1
fi
exit $status
