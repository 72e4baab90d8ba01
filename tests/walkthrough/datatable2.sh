#!/usr/bin/env bash
# Walk-through of data table 2 by keys alone, in claim mode: opened from the
# main window's menu, a month back and forward again, the patient's
# treatment marked as claimed with Space, the mark read back from the
# database, the month locked so the next Space is refused; then the month's
# claim form printed to a PDF through the printer dialog and its text read.
# The claim definition and the practice's basic information are seeded as
# rows: the program trusts only the system's certificate authorities, so a
# loopback server cannot serve it the definition file.
#
# Usage: datatable2.sh BUILD_DIR
# With QUENLAR_PRINT_SAMPLES set to a folder, the PDF is kept there.

here=$(cd "$(dirname "$0")" && pwd)
expected=/dev/null
source "$here/lib.sh"
for tool in pdftotext sqlite3; do
    command -v "$tool" >/dev/null || { echo "walkthrough: $tool is missing (tools/packages.sh installs it)"; exit 77; }
done

"$build_dir/quenlarinst" --local --root "$root" >"$work/install.log" 2>&1 \
    || { echo "walkthrough: installation failed"; cat "$work/install.log"; exit 1; }
database=$(find "$root" -name quenlar.db | head -n1)
[ -n "$database" ] || fail "no database in the installation"
today=$(date +%Y%m%d)
fields=$'[1]\r\nnamae1=規定=氏名,表示=1,co=E\r\nhoken=規定=保険,表示=1,co=E\r\n[END]\r\n[3]\r\ntimeline=規定=施術日,表示=1,co=E\r\nsyojyo=規定=症状,表示=1,co=E\r\n[END]\r\n[formtitol]\r\n1=患者\r\n2=主訴\r\n3=施術\r\n[END]\r\n'
definition=$'[定義]\r\n種別=国保様式\r\n省略名=国保\r\n定義名=市助成\r\n[END]\r\n[帳票1]\r\n行数=10\r\n変数定義=治療院名,施術月,施術回数,請求金額\r\n[END]\r\n'
# The claim form: a title, the practice and the month's sums above a table
# of one line per patient (hoken, name, syojyo, count, days).
form=$'1=0,基本,用紙=A4\r\n2=0,基本,用紙方向=縦\r\n'\
$'3=0,横文字,題;左=20.00,上=15.00,幅=120.00,高=10.00,フォント高さ=7.00,文字=施術費助成請求書\r\n'\
$'4=0,横文字,院;左=20.00,上=30.00,幅=100.00,高=8.00,フォント高さ=5.00,データ=治療院名\r\n'\
$'5=0,横文字,月;左=130.00,上=30.00,幅=20.00,高=8.00,フォント高さ=5.00,データ=施術月\r\n'\
$'6=0,横文字,金額;左=130.00,上=40.00,幅=40.00,高=8.00,フォント高さ=5.00,データ=請求金額\r\n'\
$'7=0,明細設定,明細設定;余白上=60.00,余白下=20.00,セル高さ=8.00,セル外枠=0.40,セル縦線=0.20,セル横線=0.10,'\
$'フォント高さ=4.00,項目文字高=3.50,設定=保険|25.00|左;氏名|40.00|左;症状|40.00|左;回数|15.00|右;日|15.00|右H=8.00'
basic=$'[基本]\r\n施術費=1500\r\n治療院名=さくら治療院\r\n'
sqlite3 "$database" "INSERT INTO user_t (furigana1, namae1, hoken) VALUES ('ヤマダ', '山田花子', 'H-1');
                     INSERT INTO sejyutu_t (kkid, timeline, syojyo) VALUES (1, $today, '腰痛');
                     INSERT INTO set_t (key, s, memo2, memo3) VALUES ('データ表2', '定義', '$fields', '$definition');
                     INSERT INTO set_t (key, s, memo2) VALUES ('データ表2', '基本情報', '$basic');
                     INSERT INTO set_t (key, s, s1, s2, chk, chk1, memo1)
                         VALUES ('印刷設定', 'データ表2', '国保', '国保様式', 1, 1, '$form');" \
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
wait_ready || fail "the main window did not finish opening"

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

# ---- the month's claim form to a PDF ----------------------------------------------
key shift+Tab                                    # back to the patients
key alt+f
menu_to "助成請求書印刷"
key Right                                        # 国保
key_awaiting "印刷プレビュー" Return
key_awaiting "PDF" Return                         # 印刷: the printer dialog
key Return                                       # its 印刷: to a PDF file
wait_file() { for _ in $(seq 300); do [ -s "$1" ] && return 0; sleep 0.05; done; return 1; }
form_pdf="$HOME/国保.pdf"
wait_file "$form_pdf" || fail "the claim form was not printed to $form_pdf: $(ls "$HOME")"
key Escape                                       # the preview closes

# ---- close ----------------------------------------------------------------------
key Escape                                       # data table 2 closes
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"

# ---- what was printed -------------------------------------------------------------
[ -n "${QUENLAR_PRINT_SAMPLES:-}" ] && mkdir -p "$QUENLAR_PRINT_SAMPLES" && cp "$form_pdf" "$QUENLAR_PRINT_SAMPLES/"
# Blanks and breaks dropped: the PDF's text is the text printed.
text=$(pdftotext -q "$form_pdf" - | perl -CSD -0777 -pe 's/[\s\x{3000}]//g')
month=$((10#$(date +%m))) day=$((10#$(date +%d)))
for part in 施術費助成請求書 さくら治療院 1500 保険 氏名 H-1 山田花子 腰痛; do
    [[ $text == *"$part"* ]] || fail "the claim form lacks $part: $text"
done
# The practice, the month and the sum (1 treatment × 1500) above the table;
# her row of the table, as laid out on the page, ends with her count and the
# day of her treatment.
[[ $text == *"さくら治療院${month}1500"* ]] || fail "the claim form lacks the month or the sum: $text"
pdftotext -q -layout "$form_pdf" - | grep -qP "^\s*H-1\s+山田花子\s+腰痛\s+1\s+${day}\s*$" \
    || fail "the claim form's row lacks the count or the day: $(pdftotext -q -layout "$form_pdf" -)"
echo "walkthrough: data table 2 marked and locked a claim and printed its form by keys"
