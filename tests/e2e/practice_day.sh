#!/usr/bin/env bash
# A practice day on two computers and one server, by keys alone. quenlarinst
# installs a server computer and a client computer (their own root folders
# and computer names) against the test run's PostgreSQL cluster; each
# quenlardesk runs on its own Xvfb display with openbox and is driven by
# xdotool, and what each says is read from its own speech trace. The day: a
# patient registered, booked, posted and given her receipts and a postcard;
# the month's totals written to CSV; her number dialled into a modem on a
# pseudo-terminal; a backup, a patient deleted and restored; a client killed
# while registering; the database server stopped and started; a booking made
# while the other computer corrects the patient, and one new patient
# registered on both computers at the same moment. Both traces,
# the prints and the CSV are kept in the build folder (e2e/) whatever the outcome.
#
# Usage: practice_day.sh BUILD_DIR
set -uo pipefail
build=$(cd "$1" && pwd)
# A cluster of its own: the day stops and starts its database server, and
# the other tests run beside it on the shared one.
pg_state="$build/e2e-pgcluster"
pg_cluster() { "$(dirname "$0")/../pgcluster.sh" "$1" "$pg_state" >/dev/null; }
trap 'pg_cluster stop' EXIT
pg_cluster start || { echo "e2e: no PostgreSQL cluster could be started"; exit 1; }
conninfo="$pg_state/conninfo"
read -r pg_host pg_port pg_super < "$conninfo"
for tool in psql pdftotext pdftoppm; do
    command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (tools/packages.sh installs it)"; exit 77; }
done
sql() { psql -h "$pg_host" -p "$pg_port" -U "$pg_super" -d "${2:-postgres}" -XAtq -v ON_ERROR_STOP=1 -c "$1"; }
[ "$(sql 'SHOW ssl')" = on ] || { echo "e2e: the cluster offers no TLS (openssl missing?)"; exit 77; }
started=$(date +%s)

# Xvfb and openbox (the server computer's display), keys, waits, strict checks.
source "$(dirname "$0")/../walkthrough/lib.sh" "$build"
strict_walk
# The system's own captions and the printer's name: "A4印刷", "PDF ファイルに出力",
# "CSV書き出し"; the product's name in Latin letters is said by its reading.
allow_words IP A PDF CSV
say_as quenlar クエンラー
fail() {
    local c
    echo "e2e: ${computer:-}: $*"
    for c in server client; do
        echo "--- $c: speech (last lines) ---"; cut -d' ' -f3- "$work/$c.speech" 2>/dev/null | tail -n 40
        echo "--- $c: program output ---"; tail -n 20 "$work/$c.desk.log" 2>/dev/null
    done
    exit 1
}
# Where the day is, with the seconds since the start.
step() { echo "e2e: $(( $(date +%s) - started )) s: $*"; }
artefacts="$build/e2e"
rm -rf "$artefacts" && mkdir -p "$artefacts"

database="quenlar_e2e_day_$$" role=quenlar_e2e
count() { sql "$1" "$database"; }
keep_artefacts() {
    local c
    for c in server client; do
        [ -f "$work/$c.speech" ] && cp "$work/$c.speech" "$artefacts/$c-speech.txt"
        [ -f "$work/$c.desk.log" ] && cp "$work/$c.desk.log" "$artefacts/$c-program.txt"
    done
    cp "$work"/*.pdf "$work"/*.png "$work"/*.csv "$artefacts/" 2>/dev/null
    echo "e2e: speech traces and prints kept in $artefacts ($(( $(date +%s) - started )) s)"
}
trap 'keep_artefacts; cleanup; pg_cluster stop' EXIT

# ---- the two computers ---------------------------------------------------------
declare -A display_of log_of focus_of desk_of root_of
server_root="$work/server" client_root="$work/client"
mkdir -p "$server_root" "$client_root"
printf '[system]\ncomputername=SERVER-PC\n' >"$server_root/quenlar.ini"
# The client computer's modem is a pseudo-terminal (COM1 in its quenlar.ini):
# every byte the phone book's dial sends is kept.
"$build/tests/walkthrough_pty_modem" "$work/modem-device" "$work/modem-received" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/modem-device" ] && break; sleep 0.05; done
modem=$(cat "$work/modem-device" 2>/dev/null)
[ -n "$modem" ] || fail "the pseudo-terminal did not open"
printf '[system]\ncomputername=CLIENT-PC\nCOM1=%s\n' "$modem" >"$client_root/quenlar.ini"
root_of[server]=$server_root root_of[client]=$client_root
display_of[server]=$DISPLAY
start_display
display_of[client]=$DISPLAY
for c in server client; do
    log_of[$c]="$work/$c.speech" focus_of[$c]="$work/$c.focus"
    : >"${log_of[$c]}"; : >"${focus_of[$c]}"
done

# Keys and ears go to one computer at a time.
on() {
    computer=$1
    export DISPLAY=${display_of[$1]}
    log=${log_of[$1]} focus_log=${focus_of[$1]} desk=${desk_of[$1]:-0}
}

# ASCII text in one go, then the echo of its last character: for dates
# and times whose stored value the day checks anyway.
type_ascii() {
    local before
    before=$(lines)
    xdotool type --delay 80 "$1"
    for _ in $(seq 100); do
        [ "$(lines)" -gt "$before" ] && grep ' speak ' "$log" | tail -n1 | grep -q -- " ${1: -1}\$" && break
        pause
    done
    settle "$(lines)"
}

# The role is the cluster's, shared with the other tests: this run gives it a password of its own.
PGPASSFILE="$work/server.pgpass" "$build/quenlarinst" --server --root "$server_root" --no-shortcuts \
    --pg-host "$pg_host" --pg-port "$pg_port" --pg-superuser "$pg_super" --database "$database" --role "$role" \
    --new-role-password \
    >"$work/server.out" 2>&1 || { cat "$work/server.out"; fail "the server computer was not installed"; }
password=$(grep -oP '接続パスワードは\(\K[^)]+' "$work/server.out")
[ -n "$password" ] || { cat "$work/server.out"; fail "the server side showed no password"; }
echo "$password" | PGPASSFILE="$work/client.pgpass" "$build/quenlarinst" --client --root "$client_root" \
    --no-shortcuts --server-name 127.0.0.1 --port "$pg_port" --database "$database" --role "$role" \
    >"$work/client.out" 2>&1 || { cat "$work/client.out"; fail "the client computer was not installed"; }

# The postal dictionary of the server computer, from a small KEN_ALL in CP932.
cat >"$work/ken_all.txt" <<'CSV'
13112,"154  ","1540015","ﾄｳｷｮｳﾄ","ｾﾀｶﾞﾔｸ","ｻｸﾗｼﾝﾏﾁ","東京都","世田谷区","桜新町",0,0,1,0,0,0
13112,"154  ","1540016","ﾄｳｷｮｳﾄ","ｾﾀｶﾞﾔｸ","ﾕｳﾃﾝｼﾞ","東京都","世田谷区","祐天寺",0,0,1,0,0,0
27127,"530  ","5300001","ｵｵｻｶﾌ","ｵｵｻｶｼｷﾀｸ","ｳﾒﾀﾞ","大阪府","大阪市北区","梅田",0,0,1,0,0,0
CSV
sed 's/$/\r/' "$work/ken_all.txt" | iconv -f UTF-8 -t CP932 >"$work/KEN_ALL.CSV"
"$build/quenlarpostal" kenall "$work/KEN_ALL.CSV" "$server_root/quenlardesk/youbindic/youbin.db" >"$work/postal.log" 2>&1 \
    || { cat "$work/postal.log"; fail "the postal dictionary was not made"; }

start_computer() {
    on "$1"
    # Its "ready" line is waited for: one of an earlier run does not count.
    : >"$focus_log"
    QUENLAR_SPEECH_LOG="$log" QUENLAR_FOCUS_LOG="$focus_log" PGPASSFILE="$work/$1.pgpass" \
        "${root_of[$1]}/quenlardesk/quenlardesk" --root "${root_of[$1]}" >"$work/$1.desk.log" 2>&1 &
    desk_of[$1]=$!
    pids+=($!)
    desk=$!
}
step "both computers installed"
start_computer server
start_computer client
# The server computer's own name is not in this machine's name service: it
# asks for the address once and keeps it.
on server
wait_for "サーバーIPｱﾄﾞﾚｽ設定" || fail "the server computer did not ask for its address"
type_ascii "127.0.0.1"
key Return
wait_for "メイン画面" || fail "the server computer's main window did not speak"
on client; wait_for "メイン画面" || fail "the client computer's main window did not speak"
for c in server client; do
    on $c
    wait_ready || fail "the $c computer's main window did not put its titles on within 15 s"
done
last_said() { grep ' speak ' "$log" | tail -n1 | cut -d' ' -f4-; }
# Tab until the field whose words hold the pattern is said (at most $2 Tabs, 30).
tab_to() {
    local _
    for _ in $(seq "${2:-30}"); do
        last_said | grep -q "$1" && return 0
        key Tab
    done
    last_said | grep -q "$1"
}
# The trace of a computer from here on: a wait for what the next steps say.
mark() { mark_line=$(lines); }
said_since_mark() { tail -n +"$((mark_line + 1))" "$log" | grep ' speak ' | cut -d' ' -f4-; }
wait_said() { # a speech line matching the pattern since the mark, at most $2 s (15)
    local i
    for ((i = 0; i < ${2:-15} * 20; i++)); do
        said_since_mark | grep -q -- "$1" && return 0
        kill -0 "$desk" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# ---- a. a new patient on the server; the client's table hears of it -------------
on client
key alt+e Return
wait_for "患者 0件" || fail "the client's data table did not open"
on server
key alt+e Return
wait_for "患者 0件" || fail "the server's data table did not open"
key F2
type_text "サクラ"                                # フリガナ
key Tab
type_text "桜花子"                                # 名前
tab_to "郵便番号の" || fail "no postcode field reached by Tab"
by_reading=1
key_awaiting "県別" ctrl+F4                        # the postal dictionary
key s                                            # kana key ﾄ: 東京都
wait_for "ﾄｳｷｮｳﾄ" || fail "the kana key did not find 東京都"
key Tab Tab                                       # 世田谷区, its districts at 桜新町
key Tab Tab Tab Tab                               # the edit, to 郵便番号と住所
key Return
by_reading=
wait_for "154-0015 住所 東京都世田谷区桜新町" || fail "the form did not take the postcode and address"
on client; mark; on server
key F5 Return                                    # 登録しますか: はい
[ "$(count "SELECT count(*) FROM user_t WHERE namae1 = '桜花子' AND postcode1 = '154-0015'")" = 1 ] \
    || fail "the patient was not stored with her address: $(count "SELECT furigana1, namae1, postcode1, jyusyo1 FROM user_t")"
# A computer's mailbox holds one notice and the newest wins: the client is
# heard of her (within two polls) before the server's next change comes.
on client
wait_said "患者追加データ更新" 12 || fail "the client's data table did not hear of the new patient within two polls"
on server
key Tab F2 Tab
type_text "肩痛"
key F5 Return
key Tab F2 Tab
type_ascii "0930"
key Tab Tab Tab Tab Tab                           # 終了時刻, 施術項目, 明細, 担当, 施術料
last_said | grep -q "施術料の" || fail "no fee field reached by Tab"
type_ascii "3000"
key F5 Return
[ "$(count "SELECT count(*) FROM sejyutu_t WHERE num1 = 3000")" = 1 ] || fail "the treatment and its fee were not stored"
on client
# The last notice, the treatment's, is heard before the keys go on.
wait_said "施術追加データ更新" 12 || fail "the client's data table did not hear of the treatment"
mark
key Right                                        # the next column of the patient row
said_since_mark | grep -q "サクラ\|桜花子" || fail "the client's data table does not show the new patient"
step "a. registered on the server, heard on the client"

# ---- b. the client books tomorrow; the server posts it and prints receipts --------
wait_file() { # a file a printer dialog writes, at most 15 s
    for _ in $(seq 300); do [ -s "$1" ] && return 0; sleep 0.05; done
    return 1
}
on client
key Escape                                       # the data table closes
key alt+e Down Return                            # データ表 > 予定
wait_for "予定" || fail "the client's appointment book did not open"
key F2                                           # the patient search
key Tab
type_text "サクラ"
key Return                                       # one patient: book for her?
key Return                                       # はい: the input form
key ctrl+a
tomorrow=$(date -d tomorrow +%Y/%m/%d)
type_ascii "$tomorrow"                            # 予定日
key Return
key F5 Return                                    # 登録しますか, はい
[ "$(count "SELECT count(*) FROM yotei_t WHERE timeline = $(date -d tomorrow +%Y%m%d)")" = 1 ] \
    || fail "the appointment for tomorrow was not stored: $(count "SELECT * FROM yotei_t")"
key Escape                                       # the book closes
on server
key Escape                                       # the data table closes
key alt+e Down Return                            # 予定
mark
key Next                                         # tomorrow
wait_said "桜花子" 3 || fail "the server's appointment book does not show tomorrow's appointment"
key space                                        # the mark
key alt+f
menu_to "施術に転記"
key Return                                       # 現在の主訴に施術 or a new one first
key_awaiting "追加 施術日の" Return              # 現在の主訴に施術: the treatment form
key Tab                                          # 開始時刻
type_ascii "1000"
key F5 Return                                    # 登録しますか, はい
[ "$(count "SELECT count(*) FROM sejyutu_t")" = 2 ] || fail "the appointment was not posted to a treatment"
key Escape                                       # the book closes
step "b. booked on the client, posted on the server"

# The receipt of the posted treatment, printed to a PDF through the printer dialog.
key alt+e Return                                 # データ表
key Tab Tab                                      # the treatments of her complaint
key space                                        # the mark
key alt+f
menu_to "領収書発行"
key Right                                        # 領収書
key_awaiting "領収書印刷" Return
key shift+Tab                                    # 控えなし印刷
key_awaiting "金額が0円です。印刷しますか" Return   # the posted treatment has no fee yet
key_awaiting "印刷プレビュー" Return               # はい
key_awaiting "PDF" Return                        # 印刷: the printer dialog
key Return                                       # its 印刷: to a PDF file
wait_file "$HOME/領収書.pdf" || fail "the receipt was not printed"
key_awaiting "記録しますか" Escape                # the preview closes: number the receipt?
key Return                                       # はい
key Escape                                       # the receipt window closes
[ "$(count "SELECT count(*) FROM sejyutu_t WHERE ryosyu > 0")" = 1 ] || fail "the receipt's number was not recorded"

# The itemised receipt of the month for the marked patient.
key shift+Tab shift+Tab                          # the patients
key space                                        # the mark
key alt+f
menu_to "明細付領収書発行"
key_awaiting "開始日付" Return                     # the period
key ctrl+a
type_ascii "$(date +%Y/%m/01)"
key Tab ctrl+a
type_ascii "$tomorrow"
key Tab Tab                                      # 印刷日, 決定
key_awaiting "患者のリスト" Return
key alt+f
menu_to "印刷 サブメニュー"
key Right                                        # A4印刷
key_awaiting "印刷プレビュー" Return
key_awaiting "PDF" Return
key Return
for _ in $(seq 300); do [ "$(ls "$HOME"/*.pdf | wc -l)" -gt 1 ] && break; sleep 0.05; done
itemised=$(ls "$HOME"/*.pdf | grep -v '/領収書.pdf$' | head -n1)
[ -n "$itemised" ] || fail "the itemised receipt was not printed"
key Escape                                       # the preview closes
key Escape                                       # the list closes
key Escape                                       # the period closes
step "b. receipt and itemised receipt printed"

# ---- c. the client prints her postcard ------------------------------------------
on client
key alt+e Return                                 # データ表
key space                                        # the mark on her row
key alt+f
menu_to "宛名印刷"
key Right                                        # 葉書印刷
key Right                                        # 宛名葉書
key_awaiting "印刷プレビュー" Return
key_awaiting "PDF" Return
key Return
wait_file "$HOME/宛名葉書.pdf" || fail "the postcard was not printed"
key Escape                                       # the preview closes
step "c. postcard printed on the client"

# ---- d. the month's totals on the server, written to CSV ---------------------------
# What is said of the files names this run's temporary folders, and the
# backup windows name the tables as they are stored.
shared="$work/shared"
mkdir -p "$shared"
allow_words $(grep -oP '[A-Za-z]+' <<<"$shared") $(grep -o '[A-Za-z]' <<<"$shared") home csv bkp COM \
    user karte sejyutu yotei tel set etc mlistb hojo log hizuke t
on server
key Escape                                       # the data table closes
key alt+c Return                                 # 集計 > 患者別
wait_for "患者別一覧表" || fail "the totals did not open"
for _ in 1 2 3 4; do
    last_said | grep -q "患者別一覧表 月間" && break
    key ctrl+F1                                  # the next view: day, week, month
done
last_said | grep -q "患者別一覧表 月間" || fail "the totals did not show the month"
key alt+f                                        # ファイル: CSV書き出し
key_awaiting "名前を付けて保存" Return
type_text "集計"                                  # in the documents folder
key Return
wait_for "集計.csvに書き出しを完了しました" || fail "the totals were not written to CSV"
key Return                                       # OK
key Escape                                       # the totals close
# Her row and the month's row: her visits this month, the fee of the day.
month_from=$(date +%Y%m01) month_to=$(date -d "$(date +%Y-%m-01) +1 month -1 day" +%Y%m%d)
visits=$(count "SELECT count(*) FROM sejyutu_t WHERE timeline BETWEEN $month_from AND $month_to")
csv=$(iconv -f CP932 -t UTF-8 "$HOME/集計.csv" | tr -d '\r') || fail "the totals' CSV is not in the system's code page"
want=$(printf '"ID","フリガナ","氏名","来院","施術料","合計"\n"1","サクラ","桜花子","%s","3000","3000"\n"患者別合計","患者別合計","患者別合計","%s","3000","3000"' \
    "$visits" "$visits")
[ "$csv" = "$want" ] || fail "the totals' CSV holds: $csv"
cp "$HOME/集計.csv" "$work/totals.csv"
step "d. the month's totals written to CSV"

# ---- d. the client's phone book dials her -------------------------------------------
on client
key Escape                                       # the data table closes
key alt+e Up Return                              # データ表 > 電話帳 (the last item)
wait_for "電話 0件" || fail "the phone book did not open"
key F2                                           # her entry
type_text "サクラ"
key Tab
type_text "桜花子"
tab_to "電話番号の" 10 || fail "no phone number field reached by Tab"
type_ascii "03-5555-1234"
key F5 Return                                    # 登録しますか, はい
[ "$(count "SELECT count(*) FROM tel_t WHERE namae1 = '桜花子' AND tel1 = '03-5555-1234'")" = 1 ] \
    || fail "her phone-book entry was not stored: $(count "SELECT furigana1, namae1, tel1 FROM tel_t")"
for _ in $(seq 8); do                            # over to her number
    last_said | grep -q "^ *電話番号 03-5555-1234" && break
    key Right
done
key ctrl+F4                                      # オートダイアル
wait_for "03-5555-1234の 文字入力" || fail "the dial window did not open with her number"
key Tab Tab Return                               # オートダイヤル設定
wait_for "通信ポート" || fail "the dial settings did not open"
key Down Tab Down Tab Return                     # COM1, トーン, 設定
key Tab                                          # back to the number
key Return                                       # ダイヤルしますか
key_awaiting "受話器を取ってから" Return          # はい
for _ in $(seq 40); do [ -s "$work/modem-received" ] && break; pause; done
[ "$(cat "$work/modem-received")" = $'ATDT03-5555-1234\r' ] \
    || fail "the modem received before the handset:$(od -An -c "$work/modem-received" | tr -s ' ')"
key Return                                       # the handset is taken: hang up
for _ in $(seq 40); do grep -q ATH "$work/modem-received" && break; pause; done
[ "$(cat "$work/modem-received"; echo .)" = $'ATDT03-5555-1234\r\nATH\r\n.' ] \
    || fail "the modem received:$(od -An -c "$work/modem-received" | tr -s ' ')"
key Escape Escape                                # the dial window, the phone book
mark
key alt+e Return                                 # データ表
wait_said "患者 1件" || fail "the client's data table did not open again"
step "d. her number dialled on the client"

# ---- d. a backup, a patient deleted, the backup restored ------------------------------
on server
key alt+e Return                                 # データ表: a walk-in patient
key F2
type_text "ヤマダ"
key Tab
type_text "山田太郎"
key F5 Return                                    # 登録しますか, はい
[ "$(count "SELECT count(*) FROM user_t WHERE namae1 = '山田太郎'")" = 1 ] || fail "the second patient was not stored"
key Escape                                       # the data table closes
key alt+f Left Left Down Right Down Return       # 使用者 > バージョンアップ用設定と実行 > 共有フォルダを直接入力
type_ascii "$shared"
key Return                                       # "…にしました。"
key Return                                       # OK
key alt+m Down Down Down Right Return            # 環境設定 > バックアップ・復元 > バックアップ
wait_for "バックアップ元データ" || fail "the backup window did not open"
key Tab Tab                                      # the folder, the name
type_text "本日"
key Tab                                          # leaving the name: "更新しますか"
key Return                                       # はい
key Tab Tab                                      # the comment, 実行
key Return                                       # "… フォルダにバックアップしますか。"
key_awaiting "バックアップしました" Return        # はい
key Return                                       # OK
key Escape                                       # the window closes
ls "$shared"/本日*.bkp >/dev/null 2>&1 || fail "no backup file in the shared folder"

key alt+e Return                                 # データ表
key 7                                            # kana key ヤ: 山田太郎
key F3                                           # his form
key alt+f Return                                 # ファイル > 削除
key Return                                       # "削除しますか": はい
[ "$(count "SELECT count(*) FROM user_t WHERE namae1 = '山田太郎'")" = 0 ] || fail "the second patient was not deleted"
key Escape                                       # the data table closes

on client; mark; client_mark=$mark_line; on server
key alt+m Down Down Down Right Down Down Return  # … > 手動バックアップから復元
wait_for "バックアップ先から復元する" || fail "the restore window did not open"
key Up                                           # the backup's row: its information is read
key Tab Tab Tab Tab Tab                          # 日付, ソフト名, コメント, 保存データ, 実行
key Return                                       # "データ…から復元しますか"
key_awaiting "復元が完了しました" Return          # はい
key Return                                       # OK
key Escape                                       # the window closes
[ "$(count "SELECT count(*) FROM user_t WHERE namae1 = '山田太郎'")" = 1 ] || fail "the restore did not bring the patient back"
mark
key alt+e Return                                 # データ表: both patients
wait_said "患者 2件" || fail "the server's data table does not show the restored patient"

# The client is told once, and its data table, opened again, has him back.
on client
mark_line=$client_mark
wait_said "復元処理をしましたので" 10 || fail "the client was not told of the restore"
# Whichever window read the notice first told it: after OK the main window
# says "更新" and the data table's row, or the data table its caption and row.
key Return                                       # OK
last_said | grep -qE "^(更新| 患者 2件).*桜花子" || fail "after the restore notice the client did not say its row"
[ "$(said_since_mark | grep -c '復元処理をしましたので')" = 1 ] || fail "the client was told of the restore more than once"
key Escape                                       # the data table closes
mark
key alt+e Return                                 # データ表
wait_said "患者 2件" || fail "the client's data table does not show the restored patient"
key Down
last_said | grep -q "山田太郎" || fail "the client's data table does not read the restored patient"
step "d. backed up, deleted, restored on both computers"

# ---- e. faults: the client killed in the middle of registering -------------------
key F2                                           # a new patient's form
type_text "ナカ"
kill -9 "${desk_of[client]}"
wait "${desk_of[client]}" 2>/dev/null
[ "$(count "SELECT count(*) FROM user_t")" = 2 ] || fail "the killed registration left a patient behind"
mark
start_computer client
on client
wait_said "メイン画面" || fail "the client computer did not start again after it was killed"
wait_ready || fail "the client's main window did not put its titles on within 15 s after it started again"
key alt+e Return                                 # its data table: the one patient
wait_said "患者 2件" || fail "the client's data table lost or gained a patient"
step "e. the client killed while registering, started again"

# ---- e. the database server stops and starts while both computers run -----------
pg_dir=$(cat "$pg_state/datadir")
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
as_owner() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
declare -A before_stop connected_before
connections() { local n; n=$(grep -c $'^connected\t' "$focus_log"); echo "${n:-0}"; }
for c in server client; do on $c; before_stop[$c]=$(lines) connected_before[$c]=$(connections); done
# The postmaster's own command line starts it again as it was.
eval "set -- $(cat "$pg_dir/data/postmaster.opts")"
shift
pg_options="$*"
as_owner "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w stop >/dev/null || fail "the database server did not stop"
for c in server client; do
    on $c
    mark_line=${before_stop[$c]}
    wait_said "切断されました" 20 || fail "the $c computer did not say the connection was lost"
done
as_owner "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 30 -o "$pg_options" start >/dev/null \
    || fail "the database server did not start again"
server_answers() { sql 'SELECT 1' >/dev/null 2>&1; }
wait_until server_answers || fail "the database server did not answer within 15 s of starting again"
for c in server client; do
    on $c
    mark_line=${before_stop[$c]}
    [ "$(said_since_mark | grep -c '切断されました')" = 1 ] || fail "the $c computer said the loss more than once"
    # The message closes; the data table, back in front, says the row it is on.
    key Return
    last_said | grep -q "桜花子" || fail "after the lost connection the $c computer did not say its row"
done
# Reconnected, a key is answered at once on both computers. The program
# tries again 5 s after its box closes, later (up to 30 s) after attempts
# that failed while the server was down.
reconnected() { [ "$(connections)" -gt "${connected_before[$computer]}" ]; }
for c in server client; do
    on $c
    for _ in $(seq 1200); do reconnected && break; pause; done
    reconnected || fail "the $c computer did not connect again within 60 s of the server answering"
done
for c in server client; do
    on $c
    mark_line=${before_stop[$c]}
    [ "$(said_since_mark | grep -c '切断されました')" = 1 ] || fail "the $c computer said the loss again after it connected"
    n=$(speaks) t0=$(date +%s%N)
    xdotool key --clearmodifiers Up
    for _ in $(seq 100); do [ "$(speaks)" -gt "$n" ] && break; pause; done
    waited=$(( ($(date +%s%N) - t0) / 1000000 ))
    [ "$waited" -le 1000 ] || fail "after the reconnection a key on the $c computer waited $waited ms"
    settle "$(lines)"
done
step "e. the database server stopped and started"

# ---- f. two computers at once ------------------------------------------------------
# The client books her from a form filled with her fields while the server
# corrects her telephone: the booking leaves the correction alone.
on client
key Escape                                       # the data table closes
key alt+e Down Return                            # 予定
wait_for "予定" || fail "the client's appointment book did not open"
key F2                                           # the patient search
key Tab
type_text "サクラ"
key Return                                       # one patient: book for her?
key Return                                       # はい: the input form, filled with her fields
key ctrl+a
type_ascii "$(date -d '+3 days' +%Y/%m/%d)"      # 予定日
key Return
on server
key Escape                                       # the data table closes
mark
key alt+e Return                                 # opened again, on her row
wait_said "患者 2件" || fail "the server's data table did not open again"
key F3                                           # her form
tab_to "電話番号の" || fail "no telephone field reached by Tab"
type_ascii "03-5555"
key F5 Return                                    # 登録しますか, はい
[ "$(count "SELECT tel1 FROM user_t WHERE namae1 = '桜花子'")" = 03-5555 ] || fail "her telephone was not corrected"
on client
key F5 Return                                    # the booking: 登録しますか, はい
[ "$(count "SELECT count(*) FROM yotei_t WHERE timeline = $(date -d '+3 days' +%Y%m%d)")" = 1 ] \
    || fail "the booking was not stored: $(count "SELECT * FROM yotei_t")"
[ "$(count "SELECT tel1 FROM user_t WHERE namae1 = '桜花子'")" = 03-5555 ] \
    || fail "the booking wrote her old telephone back over the correction"
key Escape                                       # the book closes
step "f. her telephone corrected on the server while the client booked her"

# Both computers register one new patient at the same moment: the client's
# "登録しますか" waits while the server stores her; its はい then finds her and
# asks the duplicate question.
mark
key alt+e Return                                 # データ表
wait_said "患者 2件" || fail "the client's data table did not open"
key F2
type_text "ワカバ"
key Tab
type_text "若葉"
on server
key F2
type_text "ワカバ"
key Tab
type_text "若葉"
on client
key_awaiting "登録しますか" F5
on server
key F5 Return                                    # 登録しますか, はい
[ "$(count "SELECT count(*) FROM user_t WHERE namae1 = '若葉'")" = 1 ] || fail "the server did not store the new patient"
on client
mark
key Return                                       # はい: the duplicate question comes now
wait_said "の重複があります" || fail "the client was not asked about the patient stored meanwhile"
key Return                                       # はい: registered all the same
[ "$(count "SELECT count(*) FROM user_t WHERE namae1 = '若葉'")" = 2 ] || fail "the client's answer was not stored"
step "f. one new patient registered on both computers at once, the second asked"

# ---- what was printed, rendered to look at ---------------------------------------
for pdf in "$HOME"/*.pdf; do
    name=$(basename "$pdf" .pdf)
    cp "$pdf" "$work/$name.pdf"
    pdftoppm -r 60 -png -singlefile "$pdf" "$work/$name" || fail "$name.pdf cannot be rendered"
done
pdf_text() { pdftotext -q "$1" - | perl -CSD -0777 -pe 's/[\s\x{3000}]//g'; }
[[ $(pdf_text "$HOME/領収書.pdf") == *"桜花子"* ]] || fail "the receipt does not name the patient"
[[ $(pdf_text "$itemised") == *"桜花子"* ]] || fail "the itemised receipt does not name the patient"
[[ $(pdf_text "$itemised") == *"3,000"* ]] || fail "the itemised receipt lacks the fee of the day"
[[ $(pdf_text "$HOME/宛名葉書.pdf") == *"1540015"* ]] || fail "the postcard lacks her postcode"

# Both computers' traces are held to the strict walk.
on server; strict_report
on client; strict_report
echo "e2e: the practice day passed in $(( $(date +%s) - started )) s"
