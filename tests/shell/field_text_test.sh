#!/usr/bin/env bash
# Typed text stays inside its field, as the snapshot tool draws the settings overlay: texts far
# wider than their field, in letters the interface font draws widest, change no pixel outside
# the field's face against the empty field, their caret included. Nor do they change any in the
# face's right margin, so the text is wrapped or cut by the advances it is drawn with, not merely
# clipped at the face's edge; nor any in the face's top and bottom rows, so every line shown,
# its descenders included, stands whole inside the face instead of being cut at its edge.
# usage: field_text_test.sh SNAPSHOT_TOOL native|wine SOURCE_DIR
set -u
snapshot=$1 mode=$2 src=$3
. "$src/tests/shell/lib.sh"

begin_test
cd "$work"

w_row=$(printf 'W%.0s' $(seq 80))
w_line=$(printf 'W%.0s' $(seq 60))
m_row=$(printf 'm%.0s' $(seq 48))
capitals='PLEASE ADD A METRIC ALTIMETER MODE AND HECTOPASCAL SETTING FOR EUROPEAN FLIGHTS WITH QNH'
# FIELD|TEXT: the focused field (1 the feedback text, 2 the e-mail address) and what it holds.
texts=(
    "1|$capitals"
    "1|$w_row"
    "1|$w_line\\n$w_line\\n$w_line"  # the last shown line and its caret at the face's bottom
    "1|gjpqy|gjpqy\\ngjpqy|gjpqy\\ngjpqy|gjpqy\\n(jgy)"  # descenders on every line
    "2|$m_row@mm.com"
    "2|${w_line}@WW.COM"
)
# SIZE K FEEDBACK_FACE EMAIL_FACE MARGIN: the faces as settings_layout gives them (WxH+X+Y, window
# pixels) and the right margin that no text or caret reaches (8 design units, whole pixels).
sizes=(
    "1600x900 1 687x80+456+344 552x40+456+434 6"
    "1600x900 2 687x80+456+344 552x40+456+434 6"
    "1600x900 3 687x80+456+344 552x40+456+434 6"
    "1280x720 2 550x64+365+277 442x32+365+349 5"
    "330x900 2 268x80+31+344 133x40+31+434 6"
    "3840x2160 1 1648x192+1096+816 1324x96+1096+1032 16"
)
# Rows at the face's top and bottom that no line reaches.
edge_rows=2

shot() { # OUT SIZE K FOCUS TEXT
    local key=feedback
    [ "$4" = 2 ] && key=email
    run_built "$snapshot" --size "$2" --k "$3" --overlay --ui "focus=$4" --ui caret=1 --ui "$key=$5" "$1" \
        >snap.txt 2>&1 || fail "snapshot: $(cat snap.txt)"
}
# changes A B FACE MARGIN: the numbers of pixels in which the pictures differ outside the face,
# in its right margin, in its top and bottom rows and in the face.
changes() {
    local w h x y
    IFS='x+' read -r w h x y <<<"$3"
    convert "$1" "$2" -compose difference -composite -separate -evaluate-sequence max -threshold 0 \
        \( +clone -fill black -draw "rectangle $x,$y $((x + w - 1)),$((y + h - 1))" \
           -format '%[fx:round(mean*w*h)] ' -write info: +delete \) \
        \( +clone -crop "${4}x$h+$((x + w - $4))+$y" +repage -format '%[fx:round(mean*w*h)] ' -write info: +delete \) \
        \( +clone -fill black -draw "rectangle $x,$((y + edge_rows)) $((x + w - 1)),$((y + h - 1 - edge_rows))" \
           -crop "$3" +repage -format '%[fx:round(mean*w*h)] ' -write info: +delete \) \
        -crop "$3" +repage -format '%[fx:round(mean*w*h)]' info:
}

for size_case in "${sizes[@]}"; do
    read -r size k faces[1] faces[2] margin <<<"$size_case"
    for f in 1 2; do shot "empty$f.png" "$size" "$k" "$f" ""; done
    for text_case in "${texts[@]}"; do
        f=${text_case%%|*} text=${text_case#*|}
        name="$size k$k field $f: ${text:0:24}..."
        shot text.png "$size" "$k" "$f" "$text"
        read -r outside in_margin at_edges inside < <(changes "empty$f.png" text.png "${faces[$f]}" "$margin")
        [ "${outside:-x}" = 0 ] || fail "$name: ${outside:-?} pixels outside the field change"
        [ "${in_margin:-x}" = 0 ] || fail "$name: the text or caret reaches the field's right margin"
        [ "${at_edges:-x}" = 0 ] || fail "$name: a line reaches the field's top or bottom edge"
        [ "${inside:-0}" -gt 0 ] || fail "$name: no text shows"
    done
done
echo "ok: ${#texts[@]} texts at ${#sizes[@]} sizes and factors inside their fields"
