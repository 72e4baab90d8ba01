#!/usr/bin/env bash
# A networked practice from end to end: quenlarinst installs the server side
# against the test run's PostgreSQL cluster (as its superuser), then a client
# side into another root folder with the password the server side showed;
# the client's quenlardesk under Xvfb connects over TLS and speaks its main
# window; removing the client leaves the server's data in place. No
# installation changes another's mode or takes the server's computer name.
# Arguments: BUILD_DIR.
set -uo pipefail
build=$(cd "$1" && pwd)
conninfo="$build/pgcluster/conninfo"
[ -f "$conninfo" ] || { echo "network installation: the PostgreSQL cluster is not running"; exit 1; }
read -r pg_host pg_port pg_super < "$conninfo"
command -v psql >/dev/null || { echo "network installation: psql is missing"; exit 77; }
sql() { psql -h "$pg_host" -p "$pg_port" -U "$pg_super" -d "${2:-postgres}" -XAtq -v ON_ERROR_STOP=1 -c "$1"; }
if [ "$(sql 'SHOW ssl')" != on ]; then
    echo "network installation: the cluster offers no TLS (openssl missing?)"
    exit 77
fi

# Xvfb, openbox, a private HOME, the speech trace and fail/wait_for.
source "$(dirname "$0")/../walkthrough/lib.sh" "$build"

server_root="$work/server" client_root="$work/client"
database="quenlar_e2e_$$" role=quenlar_e2e
mkdir -p "$server_root" "$client_root"
printf '[system]\ncomputername=SERVER-PC\n' > "$server_root/quenlar.ini"
printf '[system]\ncomputername=CLIENT-PC\n' > "$client_root/quenlar.ini"
cleanup_database() { sql "DROP DATABASE IF EXISTS $database" >/dev/null 2>&1; }
trap 'cleanup_database; cleanup' EXIT
count() { sql "$1" "$database"; }

# ---- server side ------------------------------------------------------------
# The role is the cluster's, shared with the other tests: this run gives it a password of its own.
PGPASSFILE="$work/server.pgpass" "$build/quenlarinst" --server --root "$server_root" --no-shortcuts \
    --pg-host "$pg_host" --pg-port "$pg_port" --pg-superuser "$pg_super" --database "$database" --role "$role" \
    --new-role-password \
    >"$work/server.out" 2>&1 || { cat "$work/server.out"; fail "the server side was not installed"; }
password=$(grep -oP '接続パスワードは\(\K[^)]+' "$work/server.out")
[ -n "$password" ] || { cat "$work/server.out"; fail "the server side showed no password"; }
[ "$(count "SELECT count(*) FROM set_t WHERE key = '定義設定' AND s = 'SERVER-PC'")" = 1 ] \
    || fail "the server computer is not registered"
grep -q 'サーバー名は(SERVER-PC)' "$server_root/quenlardesk/サーバー名.txt" 2>/dev/null \
    || iconv -f CP932 -t UTF-8 "$server_root/quenlardesk/サーバー名.txt" | grep -q 'サーバー名は(SERVER-PC)' \
    || fail "サーバー名.txt does not name the server"
grep -rqF -- "$password" "$server_root" && fail "the role password was left in the server's files"
sql "INSERT INTO user_t (namae1) VALUES ('残る患者')" "$database" >/dev/null || fail "the practice's tables are missing"
server_row() { count "SELECT concat_ws(':', idno, chk, md5(memo1 || memo2)) FROM set_t WHERE key = '定義設定' AND s = 'SERVER-PC'"; }
server_row_before=$(server_row)

# A local installation over the server side is refused and says how to change the mode.
cp "$server_root/quenlardesk/trevixkihon.dat" "$work/server-definition"
"$build/quenlarinst" --local --root "$server_root" >"$work/local-over.out" 2>&1 \
    && fail "a local installation replaced the server side"
grep -q 'アンインストール' "$work/local-over.out" || { cat "$work/local-over.out"; fail "the refusal does not say how to change"; }
cmp -s "$work/server-definition" "$server_root/quenlardesk/trevixkihon.dat" || fail "the server's definition file was changed"
[ -e "$server_root/quenlardesk/trevixdata" ] && fail "a local database was made over the server side"

# ---- client side ------------------------------------------------------------
# A wrong password reaches nothing and installs nothing.
echo "wrong-password" | PGPASSFILE="$work/client.pgpass" "$build/quenlarinst" --client --root "$client_root" \
    --no-shortcuts --server-name 127.0.0.1 --port "$pg_port" --database "$database" --role "$role" \
    >"$work/client-wrong.out" 2>&1 && fail "a wrong password installed the client"
# A refused password is told as such, not as an unreachable server.
grep -q '接続パスワードが違います' "$work/client-wrong.out" || { cat "$work/client-wrong.out"; fail "no wrong-password message"; }
grep -q 'サーバーに接続できませんでした' "$work/client-wrong.out" && fail "a wrong password was told as an unreachable server"
# A port where nothing listens is unreachable.
echo "$password" | PGPASSFILE="$work/client.pgpass" "$build/quenlarinst" --client --root "$client_root" \
    --no-shortcuts --server-name 127.0.0.1 --port 1 --database "$database" --role "$role" \
    >"$work/client-none.out" 2>&1 && fail "a client was installed against no server"
grep -q 'サーバーに接続できませんでした' "$work/client-none.out" || { cat "$work/client-none.out"; fail "no unreachable message"; }
[ -e "$client_root/quenlardesk/trevixkihon.dat" ] && fail "a failed client installation left files"
# The user's own lines of the password file outlive the installation.
printf 'otherhost:5432:otherdb:me:mine\n*:*:*:*:wild\n' > "$work/client.pgpass"
chmod 0600 "$work/client.pgpass"
for attempt in 1 2; do # a reinstall registers the computer once
    echo "$password" | PGPASSFILE="$work/client.pgpass" "$build/quenlarinst" --client --root "$client_root" \
        --no-shortcuts --server-name 127.0.0.1 --port "$pg_port" --database "$database" --role "$role" \
        >"$work/client.out" 2>&1 || { cat "$work/client.out"; fail "the client side was not installed ($attempt)"; }
done
[ "$(count "SELECT count(*) FROM set_t WHERE key = '定義設定' AND s = 'CLIENT-PC'")" = 1 ] \
    || fail "the client is not registered exactly once"
grep -qF ":$pg_port:$database:$role:$password" "$work/client.pgpass" || fail "the password file lacks the client's login"
grep -rqF -- "$password" "$client_root" && fail "the role password was written into the client's files"

# A client of the server's name (both "debian", say) is refused before it
# copies anything, and says which name to change; the server's row stays.
twin_root="$work/twin"
mkdir -p "$twin_root"
printf '[system]\ncomputername=SERVER-PC\n' > "$twin_root/quenlar.ini"
echo "$password" | PGPASSFILE="$work/twin.pgpass" "$build/quenlarinst" --client --root "$twin_root" \
    --no-shortcuts --server-name 127.0.0.1 --port "$pg_port" --database "$database" --role "$role" \
    >"$work/twin.out" 2>&1 && fail "a client took the server's computer name"
grep -q 'コンピュータ名(SERVER-PC)' "$work/twin.out" && grep -q 'computername=' "$work/twin.out" \
    || { cat "$work/twin.out"; fail "the refusal does not say which name to change"; }
[ -e "$twin_root/quenlardesk" ] && fail "a refused client left files"
[ "$(server_row)" = "$server_row_before" ] || fail "a client of the server's name changed the server's row"

# A client renamed to the server's name after its installation removes only
# the row it registered.
second_root="$work/second"
mkdir -p "$second_root"
printf '[system]\ncomputername=CLIENT-2\n' > "$second_root/quenlar.ini"
echo "$password" | PGPASSFILE="$work/second.pgpass" "$build/quenlarinst" --client --root "$second_root" \
    --no-shortcuts --server-name 127.0.0.1 --port "$pg_port" --database "$database" --role "$role" \
    >"$work/second.out" 2>&1 || { cat "$work/second.out"; fail "the second client was not installed"; }
sed -i 's/^computername=CLIENT-2/computername=SERVER-PC/' "$second_root/quenlar.ini"
PGPASSFILE="$work/second.pgpass" "$build/quenlarinst" --remove --root "$second_root" --no-shortcuts \
    >"$work/second-remove.out" 2>&1 || { cat "$work/second-remove.out"; fail "the second client was not removed"; }
[ "$(server_row)" = "$server_row_before" ] || fail "a client's removal took the server's row"

# ---- the client's program ---------------------------------------------------
: >"$log"
export QUENLAR_SPEECH_LOG="$log"
PGPASSFILE="$work/client.pgpass" "$client_root/quenlardesk/quenlardesk" --root "$client_root" >"$work/desk.log" 2>&1 &
desk=$!
pids+=($desk)
wait_for 'メイン画面 (クライアント版)' || fail "the client's main window did not speak"
tls=$(sql "SELECT count(*) FROM pg_stat_ssl s JOIN pg_stat_activity a USING (pid) WHERE a.usename = '$role' AND s.ssl")
[ "${tls:-0}" -ge 1 ] || fail "the client's program is not connected over TLS"
kill "$desk" 2>/dev/null
wait "$desk" 2>/dev/null

# ---- removal of the client --------------------------------------------------
PGPASSFILE="$work/client.pgpass" "$build/quenlarinst" --remove --root "$client_root" --no-shortcuts \
    >"$work/remove.out" 2>&1 || { cat "$work/remove.out"; fail "the client was not removed"; }
[ -e "$client_root/quenlardesk/trevixkihon.dat" ] && fail "the client's definition file is still there"
grep -qF -- "$password" "$work/client.pgpass" && fail "the removal left the practice's password in the password file"
grep -qx 'otherhost:5432:otherdb:me:mine' "$work/client.pgpass" && grep -qx '\*:\*:\*:\*:wild' "$work/client.pgpass" \
    || fail "the removal took the user's own lines of the password file"
[ "$(count "SELECT count(*) FROM set_t WHERE key = '定義設定' AND s = 'CLIENT-PC'")" = 0 ] \
    || fail "the removed client is still registered"
grep -q '^registration=' "$client_root/quenlar.ini" && fail "the removal kept the client's registration"
[ "$(count "SELECT count(*) FROM user_t WHERE namae1 = '残る患者'")" = 1 ] || fail "the server's data was touched"
[ "$(count "SELECT count(*) FROM set_t WHERE key = '定義設定' AND s = 'SERVER-PC'")" = 1 ] \
    || fail "the server's own registration was touched"
echo "network installation: server, client over TLS and removal passed"
