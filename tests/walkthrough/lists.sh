#!/usr/bin/env bash
# Walk-through of a selection list by keys alone: the list editor opened
# from the main window's 環境設定 > 選択設定 menu, an entry added through
# the input dialog and registered; the editor opened again hears the entry
# stored. The main window's own focus speech may fall anywhere between the
# editor's lines, so the walk checks the lines that matter, not the whole
# trace.
#
# Usage: lists.sh BUILD_DIR

here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
start_desk

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"

open_first_list() {
    key alt+m Right Right Return                 # 環境設定 > 選択設定 > 患者 > its first list
    wait_for "ﾐｷﾞﾊｼ\|名前\|未登録\|登録なし" || fail "the list editor did not open"
}

# ---- an entry added and registered ----------------------------------------------
open_first_list
wait_for "敬称(slistn1)1 名前 様" || fail "the list editor did not read its first row"
key F2                                           # 追加: the input dialog
type_text "ﾃｽﾄ"
key Return                                       # the entry is a new row
wait_for "^.* speak  名前 ﾃｽﾄ 表示" || fail "the new row was not read"
key F5                                           # 登録: "設定を更新しますか"
key_awaiting "メイン画面" Return                  # はい: the editor closes, the main window's activation speaks

# ---- opened again: the entry is stored --------------------------------------------
open_first_list
key ctrl+End                                     # the last row and its state
key Left Left                                    # back to its name
wait_for "ﾐｷﾞﾊｼ 状態 既存" || fail "the last row is not stored"
wait_for "speak 名前 ﾃｽﾄ$" || fail "the stored entry was not read back"
key Escape

# ---- close ----------------------------------------------------------------------
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
# No focus change is silent in English: every spoken line holds Japanese.
if cut -d' ' -f3- "$log" | grep '^speak ' | grep -qvP '[^\x00-\x7f]|^speak [/a-z0-9]$'; then
    fail "an English or empty line was spoken"
fi
echo "walkthrough: the entry was added, registered and read back"
