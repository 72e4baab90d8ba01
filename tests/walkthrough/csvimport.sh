#!/usr/bin/env bash
# Walk-through of the CSV import by keys alone: a file saved by a
# spreadsheet (CP932, CR LF, a quoted cell with a comma and doubled quotes)
# chosen from the data table's file menu, its two columns given the fields
# フリガナ and 氏名 with Space, previewed (a row marked with Space), its
# buttons reached by Tab; a database that refuses the rows is told in
# words; imported with F5 and はい; the patients are then in the database
# cell for cell.
#
# Usage: csvimport.sh BUILD_DIR

here=$(cd "$(dirname "$0")" && pwd)
expected=/dev/null
source "$here/lib.sh"
strict_walk
command -v sqlite3 >/dev/null || { echo "walkthrough: sqlite3 is missing"; exit 77; }
command -v iconv >/dev/null || { echo "walkthrough: iconv is missing"; exit 77; }
start_desk

csv="$HOME/kanja.csv"
# The import window's caption names the file by its path, as it stands.
# Typed into the file dialog, it is echoed letter by letter; the sample's
# O'Brien is read as it stands; CSV is part of the window's own caption.
mapfile -t path_words < <(grep -oP '[A-Za-z]+' <<<"$csv"; grep -oP '[A-Za-z]' <<<"$csv")
allow_words "${path_words[@]}" O Brien CSV
printf 'ﾔﾏﾀﾞ ﾊﾅｺ,"山田, ""花子"""\r\nｵﾌﾞﾗｲｴﾝ,O'"'"'Brien\r\n' | iconv -f UTF-8 -t CP932 >"$csv" \
    || fail "the CSV file could not be written"

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"

key alt+e Return                                 # データ表(&E) > データ表
wait_for "データ表" || fail "the data table did not open"

key_awaiting "CSVデータの取り込み　" alt+f c        # ファイル > CSVデータの取り込み(&C): the file dialog says its title
before=$(lines)
xdotool type --delay 40 "$csv"
settle "$before"
key Return
wait_for "CSVファイル１行目の" || fail "the import window did not open"

key Tab                                          # the mapping grid, first column of the file
key space                                        # → フリガナ
key Down space                                   # → 氏名 (フリガナ is taken)
grep -q "氏名" "$log" || fail "the second column was not given 氏名"
key Tab space                                    # 取り込みイメージ: the preview sheet
wait_for "CSVデータ確認一覧表 2件" || fail "the preview did not open"
key space                                        # marks the first row
wait_for "ﾁｪｯｸ" || fail "Space did not mark the preview's row"
key Escape                                       # back to the import window, named by its file
key Tab Tab                                      # キャンセル, データ取り込み
# The caption names the file, never a count and a field chosen.
grep ' speak ' "$log" | grep -qP '\d+ \d+(フリガナ|氏名)' && fail "the caption was said as numbers and a field"
grep ' speak ' "$log" | grep -qF "CSVインポート ($csv)　取り込みイメージ ボタン" \
    || fail "the import window was not named by its file when the preview closed"

# A database that refuses the rows: the operator hears it in words.
db=$(find "$root" -name quenlar.db | head -n1)
[ -n "$db" ] || fail "no database file under the root"
sqlite3 -cmd '.timeout 5000' "$db" "CREATE TRIGGER walk_refuses BEFORE INSERT ON user_t BEGIN SELECT RAISE(ABORT, 'walk stops it'); END" \
    || fail "the refusing trigger could not be made"
key F5                                           # データを取り込みますか
wait_for "データを取り込みますか" || fail "the import was not asked for"
key_awaiting "データベース" Return              # はい: nothing stored, said in words
key Return                                       # オーケー
sqlite3 -cmd '.timeout 5000' "$db" "DROP TRIGGER walk_refuses" || fail "the refusing trigger could not be dropped"

key F5
key Return                                       # はい
wait_for "2件取り込みました" || fail "the rows were not imported"
want=$(printf 'ﾔﾏﾀﾞ ﾊﾅｺ|山田, "花子"|1\nｵﾌﾞﾗｲｴﾝ|O'"'"'Brien|1')
for _ in $(seq 100); do
    rows=$(sqlite3 -separator '|' "$db" "SELECT furigana1, namae1, kadouchk FROM user_t ORDER BY kkid" 2>&1)
    [ "$rows" = "$want" ] && break
    pause
done
[ "$rows" = "$want" ] || fail "the database holds: $rows"

key Escape                                       # the data table closes
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
strict_report
echo "walkthrough: the CSV file was imported by keys"
