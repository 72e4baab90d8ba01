#!/usr/bin/env bash
# Walk-through of the print-layout designer by keys alone: a new postcard
# layout opened from the main window's print-setting menu (初期設定); the
# コントロール作成 menu walked through, every type said in Japanese, and left
# by Esc for the row the operator was on; the keys that move nothing say why; the top margin typed wrong, refused and
# typed again; the buttons reached by Tab; the rows walked down to the
# vertical name, which is moved a millimetre down (it says where it now
# stands) and one row up; the sender-address block opened in the block
# editor and left; the sender editor painted, a sender begun in it and
# left; a title typed, the layout saved with F5 and the designer closed; the new layout
# then offered in the menu; the itemised receipt's 明細設定 opened and its
# grid left by Tab for its buttons. The speech trace, times stripped, must
# equal designer_speech.txt.
#
# Usage: designer.sh BUILD_DIR [--record]   (--record rewrites the expected trace)

here=$(cd "$(dirname "$0")" && pwd)
expected="$here/designer_speech.txt"
source "$here/lib.sh"
strict_walk
allow_words a b c abc                            # the margin typed wrong
allow_words A                                    # the paper size A4
allow_words No                                   # the detail table's first column, named so
start_desk

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"

# ---- the designer ----------------------------------------------------------------
key alt+m                                        # 環境設定(&M)
menu_to "印刷設定"
key Right                                        # 初期設定 サブメニュー
key Right                                        # 葉書設定: a new postcard layout
key Return
wait_for "新規印刷設定" || fail "the designer did not open"
settle 0

# ---- コントロール作成: every type said in Japanese, Esc back to the row ----------------
row_before=$(focus_now)
key alt+f Left                                   # ファイル, back round to コントロール編集
before=$(lines)
key Right                                        # コントロール作成: its first type
key Down Down Down Down Down Down Down Down Down # the other nine
mapfile -t types < <(spoken_since "$before")
expected_types=(横文字 カスタム横文字 縦文字 メモ 四角 縦線 横線 画像 バーコード 背景画像)
[ "${types[*]}" = "${expected_types[*]}" ] || fail "コントロール作成 said: ${types[*]}"
key Escape Escape                                # the sub-menu, the menu
before=$(lines)
key Escape                                       # the menu bar: back to the row
IFS=$'\t' read -r _ row_id _ _ row_value <<<"$row_before"
IFS=$'\t' read -r _ now_id _ _ _ <<<"$(focus_now)"
[ "$now_id" = "$row_id" ] || fail "Esc did not go back to the row: $(focus_now)"
[[ $(spoken_since "$before") == *"$row_value"* ]] || fail "the row was not said after Esc: $(spoken_since "$before")"

# ---- keys that move nothing say why ---------------------------------------------
key ctrl+Home                                    # the first row, in the words Up uses
key ctrl+Up
wait_for "1行目は動かせません" || fail "Ctrl+Up at the first row did not say why"
key ctrl+End                                     # the last row, on its value
key space
wait_for "差出住所 エフ3で訂正" || fail "Space on a block did not send to F3"

# ---- a margin: letters refused, the edit keeps the focus, a number stored ---------
key ctrl+Home Down Down Down End                 # 上余白's value
key space
type_text "abc"
key_awaiting "数値ではありません" Return
key Return                                       # the message closes: back in the edit
wait_for "上余白の　数値入力 abc" || fail "the refused edit did not get the focus back"
type_text "8"
key Return
wait_for "speak 4 上余白 8.00" || fail "the margin was not stored"

# ---- the buttons by Tab and back (登録:F5 takes the focus once a value changed) ----
key Tab Tab Tab                                  # 再描画, 登録:F5, キャンセル
key shift+Tab shift+Tab shift+Tab                # back to the rows
for b in 再描画 登録:エフ5 キャンセル; do wait_for "speak $b ボタン" || fail "Tab did not say the button $b"; done

# ---- the vertical name: moved down a millimetre, then one row up ------------------
for _ in $(seq 30); do
    [[ $(grep ' speak ' "$log" | tail -n1) == *"名前 縦文字"* ]] && break
    key Down
done
[[ $(grep ' speak ' "$log" | tail -n1) == *"名前 縦文字"* ]] || fail "no vertical name row"
key alt+Down
wait_for "speak 名前 左 [0-9.]*ミリ 上 [0-9.]*ミリ" || fail "the move did not say where the name stands"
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

# ---- the sender editor: a name begun, its buttons, left ---------------------------
key alt+f
menu_to "差出人設定"
key Right                                        # 新規
shot_before
key_awaiting "差出人住所設定" Return
check_painted 差出人住所設定
type_text "1"
key shift+Tab shift+Tab                          # キャンセル, 登録
wait_for "speak 登録 ボタン" || fail "the sender editor's 登録 was not said"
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

# ---- the itemised receipt's 明細設定: its grid left by Tab to the buttons -----------
key alt+m
menu_to "印刷設定"
key Right Right                                  # 初期設定
menu_to "明細付領収設定"
key Return
wait_for "明細付領収設定の 新規印刷設定" || fail "the itemised receipt layout did not open"
settle 0
key ctrl+End                                     # 明細設定, the last row
key_awaiting "明細設定の設定" F3
key shift+Tab shift+Tab                          # キャンセル, back into the last grid
key Down Down space                              # an alignment changed: 決定 can be pressed
key End                                          # the heading height
wait_for "speak セル高" || fail "the セル高 column was not said by name"
key Tab Tab                                      # 決定:F5, キャンセル
wait_for "speak 決定:エフ5 ボタン" || fail "Tab did not leave the grid for 決定:F5"
key Escape                                       # 破棄確認
key Return
key Escape                                       # the designer, unchanged, closes

# ---- close ----------------------------------------------------------------------
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
finish
