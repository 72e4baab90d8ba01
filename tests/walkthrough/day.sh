#!/usr/bin/env bash
# One practice day by keys and ear alone, on the real program: the data
# table; a new patient with a chief complaint and a treatment; the patient
# found by kana and the itemised receipt chosen from the menu with its mark,
# its period typed and its proviso typed and cleared;
# an appointment for tomorrow booked through the patient search; its
# receipt window walked by Tab; the detailed extraction; the totals and
# their period input, left. The period inputs are painted, not left
# showing what lay beneath them.
# Besides the trace (day_speech.txt), the walk is strict (lib.sh): no key
# answered by silence, no Latin word but what was typed, Tab leaves every
# control, and what is said of a control is what it holds.
#
# Usage: day.sh BUILD_DIR [--record]   (--record rewrites the expected trace)

here=$(cd "$(dirname "$0")" && pwd)
expected="$here/day_speech.txt"
source "$here/lib.sh"
strict_walk
start_desk

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"

# ---- the data table, a patient, a chief complaint, a treatment ---------------
key alt+e Return                                 # データ表(&E) > データ表
wait_for "患者 0件" || fail "the data table did not open"
key F2
type_text "ヤマダ"
key Tab
type_text "山田太郎"
key Tab Tab
key F5 Return
key Tab F2 Tab
type_text "腰痛"
key F5 Return
key Tab F2 Tab
type_text "1000"
key Tab
type_text "1030"
key F5 Return

# ---- kana search, the mark, the itemised receipt from the menu ----------------
key shift+Tab shift+Tab
key 7                                            # kana key ヤ
key space                                        # the mark
key alt+f
menu_to "明細付領収書発行"
shot_before
key Return                                       # the period input opens
wait_for "明細付領収書日付設定" || fail "the period input did not open"
check_painted 明細付領収書日付設定
today_md=$(date +%m%d)
fold_typed "$today_md" "〈今日の月日〉"
type_text "$today_md"                            # 開始日付
key Return
type_text "$today_md"                            # 終了日付
key Return Return                                # 印刷日 (today) as it stands; 決定
key_awaiting "患者のリスト" F5                    # the receipts of the period
key Tab Tab                                      # the details, 但し書き
type_text "代金"                                 # the proviso typed is echoed
key ctrl+a BackSpace
key Escape                                       # back to the dates
key Escape
key alt Escape                                   # a menu left by Esc: back to the grid
grep ' speak ' "$log" | tail -n1 | grep -q 'メニュー終了' || fail "Esc from the menu did not go back to the grid"
key Escape                                       # now the data table closes

# ---- an appointment for tomorrow, its receipt, its posting ---------------------
key alt+e Down Return                            # データ表 > 予定
key F2                                           # the patient search
key Tab
type_text "ヤマダ"
key Return                                       # one patient: book for her?
key Return                                       # はい: the input form
key F5                                           # nothing changed yet: 登録 cannot be used
key ctrl+a
tomorrow=$(date -d tomorrow +%Y/%m/%d)
fold_typed "$tomorrow" "〈明日の日付〉"
type_text "$tomorrow"                            # 予定日
key Return
key F5 Return                                    # 登録しますか, はい
key Next                                         # tomorrow
key space                                        # the mark
key alt+f
menu_to "領収書発行"
key Return                                       # 領収書設定
key Tab
type_text "2500"                                 # 金額規定値
key Return Tab Down Tab Tab                      # the yen mark changed; the receipts
key Tab Tab shift+Tab                            # out of the grid to its buttons and back
key Escape
key alt+f
menu_to "施術に転記"
key Return                                       # 現在の主訴に施術 or a new one first
key_awaiting "追加 施術日の" Return              # 現在の主訴に施術: the treatment form
key Tab                                          # 開始時刻
type_text "1000"
key F5 Return                                    # 登録しますか, はい
key Escape                                       # the book closes

# ---- extraction and totals ------------------------------------------------------
key alt+s Return                                 # 抽出 > データの詳細抽出
key Tab shift+Tab
key Escape
key alt+c Return                                 # 集計 > 患者別
key Home Right Tab
key alt+v Right                                  # 表示 > 表示形式
menu_to "期間設定入力"
shot_before
key_awaiting "集計日付設定" Return
check_painted 集計日付設定
key Escape                                       # the period left as it was
key Escape

# ---- close ----------------------------------------------------------------------
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
# The print date is today in the era form.
sed -i -E 's/令和 ?[0-9]+年 ?[0-9]+月 ?[0-9]+日( [日月火水木金土]曜)?/〈今日の元号日付〉/g' "$log"
finish
