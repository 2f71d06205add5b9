#!/usr/bin/env bash
# Regenerates assets/fonts/NotoSansCJKsc-Bold-subset.otf: Noto Sans CJK SC Bold cut down to the
# characters the interface texts use (printable ASCII without the space, the GB 2312 hanzi and a
# handful of punctuation marks), keeping the substitution table but no extra glyphs reached
# through it. Needs Debian's fonts-noto-cjk and fonttools.
set -eu
cd "$(dirname "$0")/.."
src=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
out=assets/fonts/NotoSansCJKsc-Bold-subset.otf
py=/usr/bin/python3   # fonttools is a system package; a pyenv python would not see it
export SOURCE_DATE_EPOCH=$(stat -c %Y "$src")   # a rerun gives the same bytes
[ -f "$src" ] || { echo "missing $src (apt-get install fonts-noto-cjk)" >&2; exit 1; }
command -v pyftsubset >/dev/null || { echo "missing pyftsubset (apt-get install fonttools)" >&2; exit 1; }

list=$(mktemp)
trap 'rm -f "$list"' EXIT
"$py" - "$list" <<'PY'
import sys
chars = [chr(c) for c in range(0x21, 0x7F)]
# GB 2312 hanzi: rows 16 to 87 of the code table, 94 cells each; the unassigned cells of
# row 55 do not decode and are skipped.
for row in range(16, 88):
    for cell in range(1, 95):
        try:
            chars.append(bytes([0xA0 + row, 0xA0 + cell]).decode("gb2312"))
        except UnicodeDecodeError:
            pass
chars += list("°·—…℃、。《》「」『』【】！％（），：；？")
assert len(chars) == len(set(chars)) == 6880, len(chars)
with open(sys.argv[1], "w", encoding="utf-8") as f:
    f.write(",".join("U+%04X" % ord(c) for c in chars))
PY

# Face 2 of the collection is the Simplified Chinese one. The variation-sequence part of the
# character map would drag in a few glyph variants no text of ours can reach: the first pass cuts
# the face down, the map's variation part is dropped, and a second pass removes what it held.
tmp=$(mktemp --suffix=.otf)
trap 'rm -f "$list" "$tmp"' EXIT
subset() {
  "$py" /usr/bin/pyftsubset "$1" "${@:3}" --unicodes-file="$list" \
    --no-layout-closure --layout-features='*' --notdef-outline \
    --name-IDs='*' --name-languages='*' --output-file="$2"
}
subset "$src" "$tmp" --font-number=2
"$py" - "$tmp" <<'PY'
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
f["cmap"].tables = [t for t in f["cmap"].tables if t.format != 14]
f.save(sys.argv[1])
PY
subset "$tmp" "$out"

"$py" - "$out" <<'PY'
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1])
cmap = f.getBestCmap()
print("%s: %d glyphs, %d characters, GSUB %s" % (sys.argv[1], f["maxp"].numGlyphs, len(cmap),
      "kept" if "GSUB" in f else "missing"))
assert len(cmap) == 6880 and f["maxp"].numGlyphs == 6881 and "GSUB" in f
PY
