#!/usr/bin/env bash
# Walk-through of the data-print settings by keys alone: the window opened
# from the main window's 環境設定 > 印刷設定 menu, the first patient field
# unchecked with Space, the fields walked by name and the page tabs reached,
# the layout page turned with Ctrl+Tab, a row that cannot rise raised, a length typed
# and taken with Enter, the settings stored on closing; opened again, the
# length is read back. The stored row is checked in the database.
#
# Usage: dataprint.sh BUILD_DIR

here=$(cd "$(dirname "$0")" && pwd)
expected=/dev/null
source "$here/lib.sh"
strict_walk
allow_words A   # the paper size A4
command -v sqlite3 >/dev/null || { echo "walkthrough: sqlite3 is missing"; exit 77; }
start_desk

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"

open_settings() {
    # 環境設定 > (選択設定, 単語編集) 印刷設定 > its last item, データプリント印刷設定
    key alt+m Down Down Right Up Return
}

db=$(find "$root" -name quenlar.db | head -n1)
[ -n "$db" ] || fail "no database file under the root"
stored() { sqlite3 "$db" "SELECT memo1 FROM set_t WHERE key = '印刷設定' AND s = 'データプリント'" | tr -d '\r'; }
patient_fields() { stored | awk '/^\[1\]$/ { on = 1; next } /^\[END\]$/ { on = 0 } on' | wc -l; }
fields_before=$(patient_fields)

# ---- a field checked or unchecked, a length typed, stored ----------------------------
open_settings
wait_for "speak データプリント印刷設定" || fail "the data-print settings did not open"
key space                                        # the first patient field turns over
wait_for "ﾁｪｯｸ" || fail "the field's check did not change"
key Down Up                                      # fields said by their Japanese names
key shift+Tab                                    # the page tabs
wait_for "speak 印刷項目設定" || fail "the page tabs were not said"
key Tab
key ctrl+Tab                                     # the layout page
wait_for "speak レイアウト設定" || fail "the layout page was not turned to"
key ctrl+Up                                      # the first layout grid's first row
wait_for "これより上へは動かせません" || fail "Ctrl+Up at the first row did not say why"
key Tab Tab Tab Tab                              # the layout grids, 用紙サイズ, 上余白
wait_for "上余白の入力" || fail "the top margin was not reached"
type_text "8"
key Return
wait_for "speak 上余白 8.00$" || fail "the length was not taken with two decimals"
key Escape                                       # 変更を登録しますか
wait_for "変更を登録しますか" || fail "closing did not ask to store"
key Return                                       # はい
settle 0

top_margin_stored() { grep -qx "上余白=8.00" <<<"$(stored)"; }
wait_until top_margin_stored || fail "the stored text holds: $(stored)"
text=$(stored)
fields_after=$(patient_fields)
[ $((fields_after - fields_before)) -eq 1 ] || [ $((fields_before - fields_after)) -eq 1 ] \
    || fail "the patient fields went from $fields_before to $fields_after: $text"

# ---- opened again: the length is read back -------------------------------------------
key_awaiting "speak データプリント印刷設定" alt+m Down Down Right Up Return
key ctrl+Tab Tab Tab Tab Tab
wait_for "上余白の入力 8.00" || fail "the stored length was not read back"
key Escape

# ---- close ------------------------------------------------------------------------------
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
strict_report
echo "walkthrough: a field and a length were set by keys and stored"
