#!/usr/bin/env bash
# Walk-through of data table 2 by keys alone, in claim mode: opened from the
# main window's menu, a month back and forward again, the patient's
# treatment marked as claimed with Space, the mark read back from the
# database, the month locked so the next Space is refused.
#
# Usage: datatable2.sh BUILD_DIR

here=$(cd "$(dirname "$0")" && pwd)
expected=/dev/null
source "$here/lib.sh"
command -v sqlite3 >/dev/null || { echo "walkthrough: sqlite3 is missing"; exit 77; }

"$build_dir/quenlarinst" --local --root "$root" >"$work/install.log" 2>&1 \
    || { echo "walkthrough: installation failed"; cat "$work/install.log"; exit 1; }
database=$(find "$root" -name quenlar.db | head -n1)
[ -n "$database" ] || fail "no database in the installation"
today=$(date +%Y%m%d)
fields=$'[1]\r\nnamae1=規定=氏名,表示=1,co=E\r\nhoken=規定=保険,表示=1,co=E\r\n[END]\r\n[3]\r\ntimeline=規定=施術日,表示=1,co=E\r\nsyojyo=規定=症状,表示=1,co=E\r\n[END]\r\n[formtitol]\r\n1=患者\r\n2=主訴\r\n3=施術\r\n[END]\r\n'
definition=$'[定義]\r\n種別=A\r\n省略名=助成\r\n定義名=市助成\r\n[END]\r\n'
sqlite3 "$database" "INSERT INTO user_t (furigana1, namae1, hoken) VALUES ('ヤマダ', '山田花子', 'H-1');
                     INSERT INTO sejyutu_t (kkid, timeline, syojyo) VALUES (1, $today, '腰痛');
                     INSERT INTO set_t (key, s, memo2, memo3) VALUES ('データ表2', '定義', '$fields', '$definition');" \
    || fail "the practice was not written"
claimed() { sqlite3 "$database" "SELECT seikyuchk FROM sejyutu_t WHERE kkid = 1"; }

: >"$log"
: >"$focus_log"
export QUENLAR_SPEECH_LOG="$log" QUENLAR_FOCUS_LOG="$focus_log"
"$build_dir/quenlardesk" --root "$root" >"$work/desk.log" 2>&1 &
desk=$!
pids+=($desk)

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
sleep 1.5

# ---- open it ------------------------------------------------------------------
key_awaiting "保険種=全て" alt+e Down Down Return   # データ表(&E) > データ表2
grep -q "(市助成) 1件 (ﾁｪｯｸ 0件) ロック=解除 月間" "$log" || fail "data table 2 did not open in claim mode"

# ---- a month back and forward again -------------------------------------------
key Page_Up                                      # PageUp: the month before, no patients
grep -q "0件 (ﾁｪｯｸ 0件)" "$log" || fail "the month before was not shown"
key Page_Down                                      # PageDown: this month again
[ "$(grep -c "1件 (ﾁｪｯｸ 0件)" "$log")" -ge 2 ] || fail "this month did not come back"

# ---- mark the claim -------------------------------------------------------------
key Tab                                          # the treatments
key space                                        # claimed
grep -q "speak  ﾁｪｯｸ $" "$log" || fail "the mark was not said"
[ "$(claimed)" = 1 ] || fail "the claim was not stored: $(claimed)"

# ---- lock the month: the next Space is refused ---------------------------------------
key shift+Tab                                    # back to the patients
grep -q "(ﾁｪｯｸ 1件)" "$log" || fail "the count did not follow"
key alt+f Down Right Return                      # ファイル > ロック > 固定
wait_for "ロック=固定" || fail "the month was not locked"
key Tab space
wait_for "ロックがかかっています" || fail "the locked month took a change"
[ "$(claimed)" = 1 ] || fail "the locked month changed the claim"

# ---- close ----------------------------------------------------------------------
key Escape                                       # data table 2 closes
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
echo "walkthrough: data table 2 marked and locked a claim by keys"
