#!/usr/bin/env bash
# Walk-through of a selection list by keys alone: the list editor opened
# from the main window's 環境設定 > 選択設定 menu, an entry added through
# the input dialog and registered; the editor opened again hears the entry
# stored. The speech trace, times stripped, must equal lists_speech.txt.
#
# Usage: lists.sh BUILD_DIR [--record]   (--record rewrites the expected trace)

here=$(cd "$(dirname "$0")" && pwd)
expected="$here/lists_speech.txt"
source "$here/lib.sh"
start_desk

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
sleep 1.5

open_first_list() {
    key alt+m Right Right Return                 # 環境設定 > 選択設定 > 患者 > its first list
    wait_for "ﾐｷﾞﾊｼ\|名前\|未登録\|登録なし" || fail "the list editor did not open"
}

# ---- an entry added and registered ----------------------------------------------
open_first_list
key F2                                           # 追加: the input dialog
type_text "ﾃｽﾄ"
key Return                                       # the entry is a new row
key F5                                           # 登録: "設定を更新しますか"
key Return                                       # はい: the editor closes
settle 0
sleep 1                                          # the main window's activation speaks

# ---- opened again: the entry is stored --------------------------------------------
open_first_list
key ctrl+End                                     # the last row and its state
key Left Left                                    # back to its name
key Escape

# ---- close ----------------------------------------------------------------------
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
finish
