#!/usr/bin/env bash
# Walk-through of the appointment book by keys alone: the book opened from
# the main window's menu; a booking without a patient made through the
# quick search's new-patient button; the booked person made a patient from
# the book; a treatment posted from the booking (the chief complaint first).
# The speech trace, times stripped, must equal appointments_speech.txt.
#
# Usage: appointments.sh BUILD_DIR [--record]   (--record rewrites the expected trace)

here=$(cd "$(dirname "$0")" && pwd)
expected="$here/appointments_speech.txt"
source "$here/lib.sh"
start_desk

# A form opened behind a notice or a closing window takes keys only once it
# has spoken its first field.
form_ready() {
    wait_for "$1" || fail "no form said: $1"
    settle "$(lines)"
}

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"

# ---- the appointment book -----------------------------------------------------
key alt+e Down Return                            # データ表(&E) > 予約
wait_for "予定" || fail "the appointment book did not open"

# ---- a booking without a patient ------------------------------------------------
key F2                                           # the quick search: on 新規患者
key Tab Tab Tab Tab                              # round to the button again
key Return                                       # a booking of nobody yet: 予定日 today
form_ready "追加 予定日の"
key Tab                                          # 開始時刻
type_text "1000"
key Tab                                          # 終了時刻
type_text "1030"
key Tab                                          # フリガナ
type_text "ヤマダ"
key Tab                                          # 氏名
type_text "山田太郎"
key F5                                           # 登録: "登録しますか"
key Return                                       # はい: back in the book on the booking

# ---- the booked person becomes a patient ------------------------------------------
key alt+f                                        # ファイル: 患者に新規に転記
key Return                                       # the patient's form, name and reading taken over
form_ready "追加 フリガナの 文字入力 ヤマダ"
key Tab Tab Tab                                  # 生年月日
type_text "s50/4/1"
key F5 Return

# ---- a treatment posted from the booking ------------------------------------------
key alt+f                                        # ファイル: 患者を開く
key Down                                         # 山田太郎さんの施術に転記
key Return                                       # no chief complaint yet: its form first
form_ready "追加 受付日の"
key Tab                                          # 主訴
type_text "腰痛"
key F5 Return                                    # then the treatment's form
form_ready "追加 施術日の"
key Tab Tab Tab Tab Tab Tab                      # the times come from the booking; 施術料
type_text "3000"
key F5 Return                                    # posted: back in the book
wait_keys_to "予定 *"
key space                                        # the booking checked, said in the caption
key Escape                                       # the book closes

# ---- close ----------------------------------------------------------------------
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
finish
