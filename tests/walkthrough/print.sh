#!/usr/bin/env bash
# A new practice prints on its first day, by keys alone: on a fresh
# installation a new patient with her address, a chief complaint and a
# treatment whose fee comes from its 明細 choice; the treatment's receipt
# chosen from the menu and printed to a PDF through the printer dialog, its
# number recorded at close; then the patient's postcard from 宛名印刷 the
# same way. The PDFs must exist and hold the patient's text; the speech
# trace, times stripped, must equal print_speech.txt.
#
# Usage: print.sh BUILD_DIR [--record]   (--record rewrites the expected trace)
# With QUENLAR_PRINT_SAMPLES set to a folder, the PDFs are kept there.

here=$(cd "$(dirname "$0")" && pwd)
expected="$here/print_speech.txt"
for tool in pdftotext sqlite3; do
    command -v "$tool" >/dev/null || { echo "walkthrough: $tool is missing (tools/packages.sh installs it)"; exit 77; }
done
source "$here/lib.sh"
start_desk

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"

# Waits for a file the printer dialog writes (at most 15 s).
wait_file() {
    for _ in $(seq 300); do
        [ -s "$1" ] && return 0
        sleep 0.05
    done
    return 1
}
# The text of a PDF, blanks and breaks dropped: the text printed, read as it
# stands (a name holding 山 is found as 山, not as a radical).
pdf_text() { pdftotext -q "$1" - | perl -CSD -0777 -pe 's/[\s\x{3000}]//g'; }

# ---- a patient with an address, a complaint, a treatment ---------------------
key alt+e Return                                 # データ表(&E) > データ表
wait_for "患者 0件" || fail "the data table did not open"
key F2
type_text "ヤマダ"
key Tab
type_text "山田太郎"
key Tab Tab Tab Tab                              # 敬称, 生年月日, 性別, 郵便番号
type_text "154-0015"
key Tab                                          # 住所1
type_text "世田谷区2-12-5"                  # few kanji: each takes a spare key
key F5 Return
key Tab F2 Tab
type_text "腰痛"
key F5 Return
key Tab F2 Tab                                   # 開始時刻
type_text "1000"
key Tab Tab Tab Down                             # 明細: its fee fills 施術料
grep ' speak ' "$log" | tail -n1 | grep -q '施術料 1500' || fail "the 明細 choice did not say its fee"
key F5 Return

# ---- the treatment's receipt ---------------------------------------------------
key space                                        # the mark
key alt+f
menu_to "領収書発行"
key Right                                        # 領収書
key_awaiting "領収書印刷" Return
key shift+Tab                                    # 控えなし印刷
key_awaiting "印刷プレビュー" Return
key_awaiting "PDF" Return                         # 印刷: the printer dialog
key Return                                       # its 印刷: to a PDF file
receipt="$HOME/領収書.pdf"
wait_file "$receipt" || fail "the receipt was not printed to $receipt"
key_awaiting "記録しますか" Escape                # the preview closes: number the receipt?
key Return                                       # はい
key Escape                                       # the receipt window closes

# ---- the patient's postcard ------------------------------------------------------
key shift+Tab shift+Tab                          # back to the patients
key space
key alt+f
menu_to "宛名印刷"
key Right                                        # 葉書印刷
key Right                                        # 宛名葉書
key_awaiting "印刷プレビュー" Return
key_awaiting "PDF" Return
key Return
postcard="$HOME/宛名葉書.pdf"
wait_file "$postcard" || fail "the postcard was not printed to $postcard"
key Escape                                       # the preview closes
key Escape                                       # the data table closes

# ---- close ----------------------------------------------------------------------
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"

# ---- what was printed -------------------------------------------------------------
if [ -n "${QUENLAR_PRINT_SAMPLES:-}" ]; then
    mkdir -p "$QUENLAR_PRINT_SAMPLES" && cp "$receipt" "$postcard" "$QUENLAR_PRINT_SAMPLES/"
fi
text=$(pdf_text "$receipt")
[[ $text == *"山田太郎"* && $text == *"1,500"* ]] || fail "the receipt reads: $text"
text=$(pdf_text "$postcard")
# The postcode boxed digit by digit, the name and address in vertical columns.
[[ $text == *"1540015"* && $text == *"様"* ]] || fail "the postcard reads: $text"
for ch in 山 田 太 郎 世 谷 区; do
    [[ $text == *"$ch"* ]] || fail "the postcard lacks $ch: $text"
done
db=$(find "$root" -name quenlar.db | head -n1)
[ "$(sqlite3 "$db" "SELECT COUNT(*) FROM sejyutu_t WHERE ryosyu > 0")" = 1 ] \
    || fail "the printed receipt's number was not recorded"
finish
