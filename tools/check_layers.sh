#!/usr/bin/env bash
# The folders of src/ stand in one order, each using only those below it: a helper that several
# rooms need goes down to the room they share, never up into the one that uses them all.
# Prints every include that reaches up, and fails if there is one.
# usage: tools/check_layers.sh [SOURCE_DIR]
set -u
cd "${1:-$(dirname "$0")/..}/src" || exit 2
# Lowest first. The OS backends sit on top: they implement the interfaces of src/platform for
# everything else.
order=(base platform sha256 render panel web feedback ui ime wasm_module xplane simconnect update main
       platform/linux platform/win32)
rank_of() {
    local i
    for i in "${!order[@]}"; do [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }; done
    echo -1
}
room_of() { # a path under src/
    case $1 in
        platform/linux/*) echo platform/linux ;;
        platform/win32/*) echo platform/win32 ;;
        *) echo "${1%%/*}" ;;
    esac
}
bad=0
while IFS= read -r file; do
    room=$(room_of "$file")
    own=$(rank_of "$room")
    if [ "$own" -lt 0 ]; then
        echo "$file: the folder $room has no place in the order"
        bad=1
        continue
    fi
    while IFS= read -r target; do
        [ -e "$target" ] || continue  # generated headers and the system's own
        to=$(rank_of "$(room_of "$target")")
        if [ "$to" -gt "$own" ]; then
            echo "$file includes $target, above $room"
            bad=1
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file")
done < <(find . -name '*.cpp' -o -name '*.h' | sed 's|^\./||' | sort)
[ "$bad" -eq 0 ] && echo "every include reaches down"
exit "$bad"
