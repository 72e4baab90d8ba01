#!/usr/bin/env bash
# Walk-through of a networked practice's login users by keys alone: the
# server side installed against the test run's PostgreSQL cluster; on the
# server computer the main menu opens サーバー設定, the login-users page adds
# a user with a password (登録); the program ends. A client is installed,
# and its program asks for the user password at start: the new user's
# password lets it in. The user's row is in hojo_t, its password as a hash.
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
PGPASSFILE="$work/server.pgpass" "$build/quenlarinst" --server --root "$server_root" --no-shortcuts \
    --pg-host "$pg_host" --pg-port "$pg_port" --pg-superuser "$pg_super" --database "$database" --role "$role" \
    >"$work/server.out" 2>&1 || { cat "$work/server.out"; fail "the server side was not installed"; }
password=$(grep -oP '接続パスワードは\(\K[^)]+' "$work/server.out")
[ -n "$password" ] || { cat "$work/server.out"; fail "the server side showed no password"; }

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
sleep 1.5

# ---- a login user, from the server settings ---------------------------------------
key alt+m
menu_to "サーバー設定"
key_awaiting "設定項目" Return                     # the page list
key Down Down                                    # クライアントユーザー設定
wait_for "クライアントユーザー設定　クライアントの登録はありません" || fail "the users' page was not named"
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
echo "$password" | PGPASSFILE="$work/client.pgpass" "$build/quenlarinst" --client --root "$client_root" \
    --no-shortcuts --server-name 127.0.0.1 --port "$pg_port" --database "$database" --role "$role" \
    >"$work/client.out" 2>&1 || { cat "$work/client.out"; fail "the client side was not installed"; }
: >"$log"
PGPASSFILE="$work/client.pgpass" "$client_root/quenlardesk/quenlardesk" --root "$client_root" >"$work/desk.log" 2>&1 &
desk=$!
pids+=($desk)
wait_for "ユーザーパスワード" || fail "the client did not ask for a user password"
settle 0
sleep 1
type_quiet "$user_password"
key Return
wait_for "メイン画面 (クライアント版)" || fail "the user's password did not let the client in"
grep ' speak ' "$log" | grep -qF "$user_password" && fail "the password was spoken"
key alt+f Left Left                              # 使用者: who is logged in
menu_to "クライアントユーザー $user_name"
key Escape Escape
key alt+f Return                                 # 終了
desk_ends
echo "walkthrough: a login user added on the server logs in on a client"
