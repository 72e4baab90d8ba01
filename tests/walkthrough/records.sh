#!/usr/bin/env bash
# Walk-through of the patient records by keys alone: the data table opened
# from the main window's menu; a patient, a chief complaint and a treatment
# added through the record input form (every field spoken on the way); the
# patient found again by its kana key in the patient grid and corrected;
# the detailed extraction run by F5, heard as it starts, goes and ends
# (every step of it counts as long here), and its result list.
# The speech trace, times stripped, must equal records_speech.txt.
#
# Usage: records.sh BUILD_DIR [--record]   (--record rewrites the expected trace)

here=$(cd "$(dirname "$0")" && pwd)
expected="$here/records_speech.txt"
source "$here/lib.sh"
export QUENLAR_PROGRESS_AFTER_MS=0               # a small practice's extraction is heard as a long one
start_desk

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"

# ---- the data table -----------------------------------------------------------
key alt+e Return                                 # データ表(&E) > データ表
wait_for "データ表" || fail "the data table did not open"

# ---- a patient ----------------------------------------------------------------
key F2                                           # データ追加: the input form
type_text "ヤマダ"                               # フリガナ
key Tab
type_text "山田太郎"                              # 名前
key Tab Tab
key F5                                           # 登録: "登録しますか"
key Return                                       # はい: the form closes

# ---- a chief complaint of that patient -----------------------------------------
key Tab                                          # the chief complaints
key F2
key Tab
type_text "腰痛"
key F5 Return

# ---- a treatment of that complaint -----------------------------------------------
key Tab                                          # the treatments
key F2
key Tab                                          # 開始時刻
type_text "1000"
key Tab                                          # 終了時刻
type_text "1030"
key F5 Return

# ---- the patient found by kana and corrected ------------------------------------
key shift+Tab shift+Tab                          # back to the patients
key 7                                            # kana key ヤ
key F3                                           # データ訂正
key Tab
type_text "次郎"
key F5 Return
key Escape                                       # the data table closes

# ---- the detailed extraction, heard as it goes ----------------------------------
key alt+s Return                                 # 抽出 > データの詳細抽出
wait_for "抽出入力" || fail "the extraction window did not open"
key Tab Tab Tab Tab                              # フリガナ
type_text "ヤマダ"                               # the reading of the patient
key F5
wait_for "抽出を開始します" || fail "the extraction never said it started"
wait_for "抽出中 [0-9]*件" || fail "the extraction never said how far it was"
wait_for "抽出が完了しました" || fail "the extraction never said it ended"
wait_for "詳細抽出" || fail "the result list did not open"
quiet_now
key Escape                                       # the result list closes
key Escape                                       # the extraction window closes

# ---- close ----------------------------------------------------------------------
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
finish
