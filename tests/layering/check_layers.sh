#!/bin/sh
# Checks that no file of the library includes a header of a layer above its
# own, or of its sibling (the instruction set and the annotation file know
# nothing of each other). The layers, bottom to top:
#
#   0 support   1 image   2 isa | annotations   3 analysis   4 presentation   5 programs
#
#   check_layers.sh SOURCE_DIR      (the folder that holds the layer folders)
#
# Prints every include that breaks the order and exits 1 when there is one.
set -eu
root=$1

rank() {
    case $1 in
        support) echo 0 ;;
        image) echo 1 ;;
        isa | annotations) echo 2 ;;
        analysis) echo 3 ;;
        presentation) echo 4 ;;
        programs) echo 5 ;;
        *) echo none ;;
    esac
}

found=$(mktemp)
trap 'rm -f "$found"' EXIT
for dir in "$root"/*/; do
    layer=$(basename "$dir")
    own=$(rank "$layer")
    if [ "$own" = none ]; then
        echo "$dir: a folder that is no layer" >>"$found"
        continue
    fi
    # Every quoted include names its layer first: "layer/file.h". An include
    # in angle brackets that names a layer counts the same, and no include
    # climbs out of a folder with "..".
    find "$dir" \( -name '*.h' -o -name '*.cpp' \) -print | sort | while IFS= read -r file; do
        grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "$file" | while IFS= read -r hit; do
            line=${hit%%:*}
            header=$(printf '%s\n' "$hit" | sed 's/^[^"<]*["<]\([^">]*\)[">].*$/\1/')
            target=${header%%/*}
            theirs=$(rank "$target")
            case $hit in
                *'<'*) [ "$theirs" = none ] && continue ;;  # the system's and the language's
            esac
            case /$header/ in
                */../*)
                    echo "$file:$line: includes \"$header\", a path that climbs with .."
                    continue
                    ;;
            esac
            if [ "$target" = "$header" ] || [ "$theirs" = none ]; then
                echo "$file:$line: includes \"$header\", which is in no layer"
            elif [ "$target" != "$layer" ] && [ "$theirs" -ge "$own" ]; then
                echo "$file:$line: $layer includes \"$header\" of $target, a layer not below it"
            fi
        done
    done >>"$found"
done
if [ -s "$found" ]; then
    cat "$found"
    exit 1
fi
