#!/usr/bin/env bash
# Walk-through of the print-layout designer by keys alone: a new postcard
# layout opened from the main window's print-setting menu (初期設定); the
# rows walked down to the vertical name, which is moved a millimetre down
# (it says where it now stands) and one row up; the sender-address block
# opened in the block editor and left; a title typed, the layout saved with
# F5 and the designer closed; the new layout then offered in the menu. The speech trace, times stripped, must equal
# designer_speech.txt.
#
# Usage: designer.sh BUILD_DIR [--record]   (--record rewrites the expected trace)

here=$(cd "$(dirname "$0")" && pwd)
expected="$here/designer_speech.txt"
source "$here/lib.sh"
strict_walk
start_desk

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
sleep 1.5

# ---- the designer ----------------------------------------------------------------
key alt+m                                        # 環境設定(&M)
menu_to "印刷設定"
key Right                                        # 初期設定 サブメニュー
key Right                                        # 葉書設定: a new postcard layout
key Return
wait_for "新規印刷設定" || fail "the designer did not open"
settle 0

# ---- the vertical name: moved down a millimetre, then one row up ------------------
for _ in $(seq 30); do
    [[ $(grep ' speak ' "$log" | tail -n1) == *"名前 縦文字"* ]] && break
    key Down
done
[[ $(grep ' speak ' "$log" | tail -n1) == *"名前 縦文字"* ]] || fail "no vertical name row"
key alt+Down
wait_for "名前 左 60.00ミリ 上 31.00ミリ" || fail "the move did not say where the name stands"
key ctrl+Up
wait_for "行目へ移動" || fail "the row did not move"

# ---- the sender-address block ------------------------------------------------------
for _ in $(seq 30); do
    [[ $(grep ' speak ' "$log" | tail -n1) == *"差出住所"* ]] && break
    key Down
done
key F3
wait_for "差出住所の設定" || fail "the block editor did not open"
key Escape

# ---- a title, saved with F5, then closed ---------------------------------------------
key shift+Tab                                    # タイトル
type_text "年賀"
key F5
wait_for "登録しますか" || fail "no save question"
key Return
key Escape

# ---- the saved layout is offered in the print-setting menu -----------------------------
key alt+m
menu_to "印刷設定"
key Right Down Right                             # 葉書設定: its layouts
menu_to "年賀"
key Escape Escape Escape

# ---- close ----------------------------------------------------------------------
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
finish
