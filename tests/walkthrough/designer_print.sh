#!/usr/bin/env bash
# A postcard layout designed by keys alone and printed: a new 葉書設定 layout
# (it starts with the address block, the vertical name and the sender block)
# gets a picture from the image folder through the control editor, a title,
# is saved with F5 and printed to a PDF from the designer's 印刷 through the
# printer dialog. The program is quit and started again on the same
# installation: the layout is offered in the print-setting menu, opens, and
# prints the same page. The pages are compared as pictures (pdftoppm); the
# PDF must hold the picture and the sample's text.
#
# Usage: designer_print.sh BUILD_DIR
# With QUENLAR_PRINT_SAMPLES set to a folder, the PDF and its picture are kept there.

here=$(cd "$(dirname "$0")" && pwd)
expected=/dev/null
for tool in pdftotext pdftoppm pdfimages base64 cmp; do
    command -v "$tool" >/dev/null || { echo "walkthrough: $tool is missing (tools/packages.sh installs it)"; exit 77; }
done
source "$here/lib.sh"
strict_walk
start_desk

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"

# A small picture (a red disc, 24×24 pixels) in the practice's image folder.
image_folder="$root/quenlardesk/image"
mkdir -p "$image_folder"
base64 -d >"$image_folder/maru.png" <<'EOF'
iVBORw0KGgoAAAANSUhEUgAAABgAAAAYCAMAAADXqc3KAAAABlBMVEXIAAD///9YYgMEAAAAPklEQVR42mNgxAEYKJBgAAMMCQY4QJVgYECXYcAQh8owYIpDZPBKMDBgkRlwCdL9gTtIcAci7mDHHVFUSAwAeWcBQRQjR9EAAAAASUVORK5CYII=
EOF

# The picture is named by its file, as it stands.
allow_words maru png
# The printer dialog names its PDF printer so.
allow_words PDF

# Down through an open menu until the item said is exactly the text.
menu_exact() {
    for _ in $(seq 12); do
        [[ $(grep ' speak ' "$log" | tail -n1 | cut -d' ' -f4-) == "$1" ]] && return 0
        key Down
    done
    fail "the menu has no item $1"
}
# A PDF the printer dialog writes, whole: its writer ends it with %%EOF.
pdf_done() { [ -s "$1" ] && tail -c 32 "$1" | grep -q '%%EOF'; }
# The designer's 印刷: the preview's page through the printer dialog to a PDF.
print_layout() {
    key alt+f
    menu_exact "印刷"
    key_awaiting "PDF" Return
    key Return                                   # the dialog's 印刷: to a PDF file
    wait_until pdf_done "$1" || fail "the layout was not printed to $1 ($(ls "$HOME"))"
}
quit_desk() {
    key alt+f Return
    for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
    kill -0 "$desk" 2>/dev/null && fail "the program did not end"
}

# ---- a new postcard layout ---------------------------------------------------------
key alt+m
menu_to "印刷設定"
key Right Right                                  # 初期設定 > 葉書設定: a new layout
key Return
wait_for "新規印刷設定" || fail "the designer did not open"
settle 0

# ---- a picture: コントロール編集 > コントロール作成 > 画像 ----------------------------------
key alt+f Left                                   # ファイル, back round to コントロール編集
key Right                                        # コントロール作成
menu_exact "画像"
key_awaiting "画像" Return
wait_for "タイトルの" || fail "the control editor did not open"
type_text "maru"
key Tab Tab                                      # 位置, 左
type_text "8"
key Tab
type_text "8"
key Tab
type_text "20"                                   # 高
key Tab
type_text "20"                                   # 幅
key Tab                                          # データ: 未定義
key Down
grep ' speak ' "$log" | tail -n1 | grep -q 'maru.png' || fail "the picture was not offered"
key Tab                                          # 決定
[[ $(grep ' speak ' "$log" | tail -n1 | cut -d' ' -f4-) == "決定 ボタン" ]] || fail "Tab did not say 決定 ボタン"
key space
wait_for "画像 左 8.00ミリ 上 8.00ミリ" || fail "the picture row was not said"

# ---- a title, saved ------------------------------------------------------------------
key shift+Tab                                    # タイトル
type_text "年賀"
key F5
wait_for "登録しますか" || fail "no save question"
key Return
# Stored, the designer bears the layout's title; a print is named after it.
wait_until xdotool search --name "年賀の 印刷設定" >/dev/null || fail "the layout was not stored"

first="$HOME/年賀.pdf"
print_layout "$first"
mv "$first" "$work/first.pdf"
key Escape                                       # the designer closes
quit_desk

# ---- started again: the layout is offered, opens and prints the same ---------------
: >"$log"
: >"$focus_log"
"$build_dir/quenlardesk" --root "$root" >>"$work/desk.log" 2>&1 &
desk=$!
pids+=($desk)
wait_for "メイン画面" || fail "the main window never spoke after the restart"
settle 0
wait_ready || fail "the main window did not finish opening"
key alt+m
menu_to "印刷設定"
key Right Down Right                             # 葉書設定: its layouts
menu_to "年賀"
key Return
wait_for "年賀の 印刷設定" || fail "the saved layout did not open"
settle 0
print_layout "$first"
mv "$first" "$work/again.pdf"
key Escape
quit_desk

# ---- what was printed -------------------------------------------------------------
# The sample's two addressees, a card each; every page the same after the restart.
pdftoppm -r 100 -png "$work/first.pdf" "$work/first"
pdftoppm -r 100 -png "$work/again.pdf" "$work/again"
if [ -n "${QUENLAR_PRINT_SAMPLES:-}" ]; then
    mkdir -p "$QUENLAR_PRINT_SAMPLES" && cp "$work/first.pdf" "$work"/first-*.png "$QUENLAR_PRINT_SAMPLES/"
fi
pages=$(ls "$work"/first-*.png | wc -l)
[ "$pages" -eq 2 ] || fail "the layout printed $pages pages, not the sample's two cards"
for page in "$work"/first-*.png; do
    cmp -s "$page" "${page/first-/again-}" || fail "$(basename "$page") printed differently after the restart"
done
[ "$(pdfimages -list "$work/first.pdf" | tail -n +3 | wc -l)" -ge 2 ] || fail "the PDF does not hold the picture on each card"
text=$(pdftotext -q "$work/first.pdf" - | tr -d '[:space:]')
[[ $text == *"様"* ]] || fail "the postcard reads: $text"
strict_report
echo "walkthrough: a postcard layout with a picture was designed, printed and printed the same after a restart"
