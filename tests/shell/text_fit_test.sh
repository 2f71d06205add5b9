#!/usr/bin/env bash
# Every line of text stays in the space it has, as the snapshot tool draws the window, at window
# sizes from a narrow strip to 4K:
# - the diagnostics screen of a live link (its longest lines): nothing in the gap between the two
#   columns nor in the gap at the window's right edge, and text in both columns;
# - the settings overlay: nothing but the panel's face in its right margin, and each text that
#   changes (the update line and the bar's caption, the status line, a button's label, the
#   fields' hints) changes no pixel to the right of its space.
# usage: text_fit_test.sh SNAPSHOT_TOOL native|wine SOURCE_DIR
set -u
snapshot=$1 mode=$2 src=$3
. "$src/tests/shell/lib.sh"

begin_test
cd "$work"

sizes=(1600x900 1280x720 330x900 3840x2160)

shot() { # OUT ARGS...
    local out=$1
    shift
    run_built "$snapshot" "$@" "$out" >snap.txt 2>&1 || fail "snapshot: $(cat snap.txt)"
}
# count PICTURE WxH+X+Y: the pixels of the rectangle unlike the diagnostics screen's background.
count_unlike_background() {
    convert "$1" -crop "$2" +repage -fill black -opaque '#0B0D10' -fill white +opaque black \
        -format '%[fx:round(mean*w*h)]' info:
}
# bright PICTURE WxH+X+Y: the pixels of the rectangle with a channel above a quarter.
bright() {
    convert "$1" -crop "$2" +repage -separate -evaluate-sequence max -threshold 25% \
        -format '%[fx:round(mean*w*h)]' info:
}
# changed_right_of A B X: the pixels in which the pictures differ in the columns from X on.
changed_right_of() {
    convert "$1" "$2" -compose difference -composite -separate -evaluate-sequence max -threshold 0 \
        -crop "+$3+0" +repage -format '%[fx:round(mean*w*h)]' info:
}
changed() {
    convert "$1" "$2" -compose difference -composite -separate -evaluate-sequence max -threshold 0 \
        -format '%[fx:round(mean*w*h)]' info:
}

# The diagnostics screen: k as the window chooses it for the size, and k 1.
for size in "${sizes[@]}"; do
    W=${size%x*}
    for k in 1 2; do
        for link in xplane msfs; do
            name="diagnostics $size k$k $link"
            shot diag.png --size "$size" --k "$k" --diag --diag-link "$link"
            # The left column ends 16 frame pixels short of the middle, the right one as far short
            # of the window's edge; the right column's lines start 16 past the middle, where
            # the soft fringe of a first letter may reach a pixel or two further left.
            g0=$(( (W * k / 2 - 16 + k - 1) / k )) g1=$(( (W * k / 2 + 8) / k )) e0=$(( (W * k - 16 + k - 1) / k ))
            n=$(count_unlike_background diag.png "$((g1 - g0))x10000+$g0+0")
            [ "$n" = 0 ] || fail "$name: $n pixels of text between the columns"
            n=$(count_unlike_background diag.png "$((W - e0))x10000+$e0+0")
            [ "$n" = 0 ] || fail "$name: $n pixels of text at the window's right edge"
            [ "$(count_unlike_background diag.png "${g0}x10000+0+0")" -gt 100 ] || fail "$name: no left column"
            [ "$(count_unlike_background diag.png "$((e0 - g1))x10000+$g1+0")" -gt 100 ] || fail "$name: no right column"
        done
    done
done

long_line='当前版本 v0.9.13 · 本版本未设置更新服务，新版本请到发布页下载后手动安装 (x86_64)'
long_status='邮箱格式好像不对，检查一下（不填也可，再点提交照常发送）WWW'
long_caption='正在下载 ZarvGauges-1.2.3-setup.zip 12.3 MB / 45.6 MB · 1.2 MB/s · 剩余 28 秒'
# NAME|FROM|TO|RIGHT: a text's --ui setting in both pictures and the right end of its space, as
# awk figures it in window pixels from the overlay's scale s, the panel's right edge P, the
# content's right edge R, the update button's left edge B and the e-mail field's right edge E.
texts=(
    "update line|line=|line=$long_line|B - 12 * s"
    "bar caption|caption=|caption=$long_caption|B - 12 * s"
    "status line|status=|error=$long_status|R"
    "button label|label=|label=立即下载并安装最新版本|R - 6 * s"
    "feedback hint|feedback= |feedback=|R - 14 * s"
    "e-mail hint|email= |email=|E - 14 * s"
)
for size in "${sizes[@]}"; do
    read -r W H <<<"${size/x/ }"
    read -r s P R B E py ph < <(awk -v W="$W" -v H="$H" 'function t(n) { return int(n * s) } BEGIN {
        s = H / 1080; if (s < 0.55) s = 0.55; if (s > 2) s = 2
        pw = t(880); if (pw > W - 16) pw = W - 16; ph = t(1088); if (ph > H - 16) ph = H - 16
        px = int((W - pw) / 2); py = int((H - ph) / 2); m = t(28); R = px + pw - m
        print s, px + pw, R, R - t(150), px + m + (pw - 2 * m) - t(150) - t(12), py, ph }')
    shot plain.png --size "$size" --overlay
    # The panel's right margin, clear of the buttons' borders (a unit past the content) and
    # short of the panel's rounded frame.
    n=$(bright plain.png "$((P - 4 - R - 3))x$((ph - 40))+$((R + 3))+$((py + 20))")
    [ "$n" = 0 ] || fail "overlay $size: $n bright pixels in the panel's right margin"
    for text_case in "${texts[@]}"; do
        IFS='|' read -r name from to right <<<"$text_case"
        x=$(awk -v s="$s" -v R="$R" -v B="$B" -v E="$E" "BEGIN { v = $right; print (v == int(v)) ? v : int(v) + 1 }")
        shot a.png --size "$size" --overlay --ui "$from"
        shot b.png --size "$size" --overlay --ui "$to"
        n=$(changed_right_of a.png b.png "$x")
        [ "$n" = 0 ] || fail "overlay $size, $name: $n pixels change right of its space"
        [ "$(changed a.png b.png)" -gt 0 ] || fail "overlay $size, $name: the text does not show"
    done
done
echo "ok: the diagnostics lines and the overlay's texts inside their spaces at ${#sizes[@]} sizes"
