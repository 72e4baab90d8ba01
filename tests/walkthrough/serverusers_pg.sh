#!/usr/bin/env bash
# Walk-through of a networked practice's login users by keys alone: the
# server side and a client installed against the test run's PostgreSQL
# cluster; on the server computer the main menu opens サーバー設定: the
# computers' page and the login-users page say their row after a menu; the
# login-users page adds a user with a password (登録), gives it a memo of
# two lines and corrects it, the lines kept; the operation log is read
# with its columns after its 日付操作 menu; the program ends. The client's
# program asks for the user password at start: the new user's password
# lets it in. The user's row is in hojo_t, its password as a hash. The
# walk is strict (lib.sh).
# Arguments: BUILD_DIR.

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
conninfo="$build/pgcluster/conninfo"
[ -f "$conninfo" ] || { echo "walkthrough: the PostgreSQL cluster is not running"; exit 1; }
read -r pg_host pg_port pg_super < "$conninfo"
command -v psql >/dev/null || { echo "walkthrough: psql is missing"; exit 77; }
sql() { psql -h "$pg_host" -p "$pg_port" -U "$pg_super" -d "${2:-postgres}" -XAtq -v ON_ERROR_STOP=1 -c "$1"; }
[ "$(sql 'SHOW ssl')" = on ] || { echo "walkthrough: the cluster offers no TLS (openssl missing?)"; exit 77; }

source "$here/lib.sh" "$build"
strict_walk
# The computers' names are said as they stand.
allow_words SERVER CLIENT PC

server_root="$work/server" client_root="$work/client"
database="quenlar_walk_$$" role=quenlar_walk
user_name="佐藤" user_password="kagi42"
mkdir -p "$server_root" "$client_root"
printf '[system]\ncomputername=SERVER-PC\n' > "$server_root/quenlar.ini"
printf '[system]\ncomputername=CLIENT-PC\n' > "$client_root/quenlar.ini"
cleanup_database() {
    sql "DROP DATABASE IF EXISTS $database" >/dev/null 2>&1
    sql "DROP ROLE IF EXISTS $role" >/dev/null 2>&1
}
trap 'kill "${desk:-}" 2>/dev/null; wait "${desk:-}" 2>/dev/null; cleanup_database; cleanup' EXIT
count() { sql "$1" "$database"; }

desk_ends() {
    for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || return 0; sleep 0.05; done
    fail "the program did not end"
}

# ---- the server side ------------------------------------------------------------
# The role is the cluster's, shared with the other tests: this run gives it a password of its own.
PGPASSFILE="$work/server.pgpass" "$build/quenlarinst" --server --root "$server_root" --no-shortcuts \
    --pg-host "$pg_host" --pg-port "$pg_port" --pg-superuser "$pg_super" --database "$database" --role "$role" \
    --new-role-password \
    >"$work/server.out" 2>&1 || { cat "$work/server.out"; fail "the server side was not installed"; }
password=$(grep -oP '接続パスワードは\(\K[^)]+' "$work/server.out")
[ -n "$password" ] || { cat "$work/server.out"; fail "the server side showed no password"; }

# The client registers its computer: the server's computers' page lists it.
echo "$password" | PGPASSFILE="$work/client.pgpass" "$build/quenlarinst" --client --root "$client_root" \
    --no-shortcuts --server-name 127.0.0.1 --port "$pg_port" --database "$database" --role "$role" \
    >"$work/client.out" 2>&1 || { cat "$work/client.out"; fail "the client side was not installed"; }
# An operation logged today on another computer, for the log viewer (and
# one tomorrow, for a walk that runs past midnight).
for day in "$(date +%Y%m%d)" "$(date -d tomorrow +%Y%m%d)"; do
    count "INSERT INTO log_t (id, namae, hizuke, gikoku, s1, s2, s3) VALUES (1, '田中', $day, 90507, '', 'PC1', '患者削除')" \
        || fail "the operation log row was not written"
done

: >"$log"
: >"$focus_log"
export QUENLAR_SPEECH_LOG="$log" QUENLAR_FOCUS_LOG="$focus_log"
PGPASSFILE="$work/server.pgpass" "$server_root/quenlardesk/quenlardesk" --root "$server_root" >"$work/desk.log" 2>&1 &
desk=$!
pids+=($desk)
# The test's computer names are no host names: the address is asked once.
wait_for "サーバーIPｱﾄﾞﾚｽ設定" || fail "the server's address was not asked for"
settle 0
type_text "127.0.0.1"
key Return
wait_for "メイン画面" || fail "the server's main window did not speak"
settle 0
wait_ready || fail "the main window did not finish opening"

# ---- the computers' page, after a menu -----------------------------------------------
key alt+m
menu_to "サーバー設定"
key_awaiting "設定項目" Return                     # the page list
key Down                                         # クライアント設定
key Tab                                          # the computers' grid: this computer's row
key alt Escape                                   # a menu left by Esc: the row again
grep ' speak ' "$log" | tail -n1 | grep -q 'メニュー終了.*CLIENT-PC' || fail "the computers' row was not said after the menu"
key shift+Tab

# ---- a login user, from the server settings ---------------------------------------
key Down                                         # クライアントユーザー設定
wait_for "クライアントユーザー設定　クライアントユーザーの登録はありません" || fail "the users' page was not named"
key Tab                                          # the users' grid
key_awaiting "の文字入力" F2                      # 追加: the name
wait_for "クライアントユーザー追加　名前の文字入力" || fail "the add window did not say itself"
type_text "$user_name"
key Tab                                          # the password
type_quiet "$user_password"
key F5                                           # "登録しますか"
key_awaiting "$user_name" Return                 # はい: the list says the new row
wait_for "名前 $user_name ﾊﾟｽﾜｰﾄﾞ 設定あり" || fail "the new user's row was not said"
grep ' speak ' "$log" | grep -qF "$user_password" && fail "the password was spoken"
key alt Escape                                   # the new row again, after a menu
grep ' speak ' "$log" | tail -n1 | grep -q "メニュー終了.*$user_name" || fail "the users' row was not said after the menu"
# ---- the user's memo of two lines, corrected -----------------------------------------
key Right Right Right Right Right Right           # メモ
key_awaiting "メモの 文字入力" Return             # 訂正: the memo's input
type_text "甲"
key Return                                       # a line break, said
type_text "乙"
key Tab Return Return                            # 決定, "決定しますか": はい
key_awaiting "メモの 文字入力" Return             # corrected again: both lines come to the input
type_text "丙"
key Tab Return Return
key F5 Return Return                             # 更新しますか: はい; 完了
[ "$(count "SELECT replace(memo1, E'\\r', '') = E'丙甲\\n乙' FROM hojo_t WHERE koumoku1 = '$user_name'")" = t ] \
    || fail "the memo holds: $(count "SELECT replace(replace(memo1, E'\\r', '\\r'), E'\\n', '\\n') FROM hojo_t WHERE koumoku1 = '$user_name'")"

# ---- the operation log ----------------------------------------------------------------
key alt+f Right Down                             # 設定 > データベースログ参照
key_awaiting "データベースログ一覧表" Return     # the log of today, its row
key alt+j Down                                   # 日付操作: 何日前後, 日付ジャンプ (in words, no keys in Latin)
key Escape Escape                                # the row again after the menu
grep ' speak ' "$log" | tail -n1 | grep -q 'メニュー終了 .*時間 09時05分07 コンピュータ名 PC1' || fail "the log's row was not read after the menu"
key Escape                                       # back to the server settings
key alt+f
menu_to "閉じる"
key Return
wait_for "メイン画面" || fail "back to the main window"
key alt+f Return                                 # 終了
desk_ends

[ "$(count "SELECT count(*) FROM hojo_t WHERE koumoku1 = '$user_name' AND chk1")" = 1 ] \
    || fail "the login user is not in hojo_t"
[ "$(count "SELECT count(*) FROM hojo_t WHERE pass = '$user_password'")" = 0 ] \
    || fail "the password is stored in the clear"

# ---- a client, and its login ----------------------------------------------------------
: >"$log"
: >"$focus_log"
PGPASSFILE="$work/client.pgpass" "$client_root/quenlardesk/quenlardesk" --root "$client_root" >"$work/desk.log" 2>&1 &
desk=$!
pids+=($desk)
wait_for "ユーザーパスワード" || fail "the client did not ask for a user password"
settle 0
wait_focus password || fail "the password field never had the focus"
type_quiet "$user_password"
key Return
wait_for "メイン画面 (クライアント版)" || fail "the user's password did not let the client in"
grep ' speak ' "$log" | grep -qF "$user_password" && fail "the password was spoken"
key alt+f Left Left                              # 使用者: who is logged in
menu_to "クライアントユーザー $user_name"
key Escape Escape
key alt+f Return                                 # 終了
desk_ends
strict_report
echo "walkthrough: a login user added on the server logs in on a client"
