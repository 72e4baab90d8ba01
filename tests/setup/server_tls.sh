#!/usr/bin/env bash
# The server side against a cluster of its own made as Debian makes one: its
# superuser logs in by the system user alone (peer), over the socket, and it
# has no certificate. The setup, started as another user, cannot log in as
# the superuser and says exactly what to run; run so, the superuser's steps
# make the practice's role and database and leave TLS off, changing nothing
# in the server's configuration, so the cluster still starts. With the
# consent to make a certificate TLS is turned on, proven by a connection that
# demands it, and holds across a restart.
# Arguments: BUILD_DIR.
set -uo pipefail
build=$(cd "$1" && pwd)
pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "${pg_bin:-}/initdb" ] || { echo "server tls: PostgreSQL server binaries missing"; exit 77; }
command -v openssl >/dev/null || { echo "server tls: openssl missing"; exit 77; }
command -v psql >/dev/null || { echo "server tls: psql missing"; exit 77; }

work=$(mktemp -d /tmp/quenlar-tls.XXXXXX)
chmod 0755 "$work"
fail() { echo "server tls: $*"; [ -f "$work/server.log" ] && tail -n 20 "$work/server.log"; exit 1; }
if [ "$(id -u)" -eq 0 ]; then
    owner=postgres
    as_owner() { runuser -u postgres -- "$@"; }
    chown postgres:postgres "$work"
else
    owner=$(id -un)
    as_owner() { "$@"; }
fi
data="$work/data"
cleanup() {
    as_owner "$pg_bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT

as_owner "$pg_bin/initdb" -D "$data" -U "$owner" --auth-local=peer --auth-host=scram-sha-256 -E UTF8 --locale=C \
    >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log"; fail "initdb failed"; }
port=$(( 20000 + (RANDOM % 20000) ))
start() {
    as_owner "$pg_bin/pg_ctl" -D "$data" -l "$work/server.log" -w -t 30 \
        -o "-p $port -k $work -c listen_addresses=127.0.0.1 -c fsync=off" "$@" >/dev/null
}
for _ in 1 2 3 4 5 6; do start start && break; port=$(( port + 1 )); done
[ -f "$data/postmaster.pid" ] || fail "the cluster did not start"
database=quenlar_tls role=quenlar_tls
root="$work/root"
mkdir -p "$root" && chmod 0755 "$root"
printf '[system]\ncomputername=SERVER-PC\n' > "$root/quenlar.ini"
as_owner_sql() { as_owner psql -h "$work" -p "$port" -U "$owner" -d postgres -XAtq -c "$1"; }
role_sql() { PGPASSWORD="$password" psql "host=127.0.0.1 port=$port user=$role dbname=$database sslmode=$1" -XAtq -c "$2"; }
install() {
    PGPASSFILE="$work/desk.pgpass" "$build/quenlarinst" --server --root "$root" --no-shortcuts \
        --pg-host "$work" --pg-port "$port" --pg-superuser "$owner" --database "$database" --role "$role" "$@"
}
restart_and_check() {
    start restart || fail "the cluster did not start again after $1"
    role_sql prefer "SELECT 1" >/dev/null || fail "the practice's login fails after $1"
}

if [ "$(id -u)" -eq 0 ]; then
    # ---- the setup as another user than the superuser's ----------------------
    install >"$work/first.out" 2>&1 && fail "the server side installed without the superuser"
    grep -q -- '--server-database' "$work/first.out" || { cat "$work/first.out"; fail "no command to run was given"; }
    command=$(grep -- '--server-database' "$work/first.out")
    case "$command" in "sudo -u postgres "*) ;; *) fail "the command is not run as postgres: $command" ;; esac
    [ -z "$(as_owner_sql "SELECT 1 FROM pg_roles WHERE rolname = '$role'")" ] || fail "the role was made without the superuser"
    # As the message says (runuser stands in for sudo, which a test machine may lack).
    eval "runuser -u postgres -- ${command#sudo -u postgres }" </dev/null >"$work/steps.out" 2>&1 \
        || { cat "$work/steps.out"; fail "the superuser's steps failed"; }
    password=$(grep -oP '接続パスワードは\(\K[^)]+' "$work/steps.out")
    [ -n "$password" ] || { cat "$work/steps.out"; fail "the superuser's steps showed no password"; }
    grep -q '証明書がない' "$work/steps.out" || { cat "$work/steps.out"; fail "no word that TLS stays off"; }
    echo "$password" | install --role-password-stdin >"$work/second.out" 2>&1 \
        || { cat "$work/second.out"; fail "the server side did not install with the shown password"; }
    # Run again, the superuser's steps leave the practice's role its password.
    eval "runuser -u postgres -- ${command#sudo -u postgres }" </dev/null >"$work/steps-again.out" 2>&1 \
        || { cat "$work/steps-again.out"; fail "the superuser's steps failed the second time"; }
    grep -q 'すでにあり' "$work/steps-again.out" || { cat "$work/steps-again.out"; fail "no word that the role is kept"; }
    grep -q '接続パスワードは(' "$work/steps-again.out" && fail "the superuser's steps gave the role a new password"
    role_sql prefer "SELECT 1" >/dev/null || fail "the practice's password stopped working after the steps ran again"
    # A wrong password is told as such, not as the superuser's refusal.
    echo "wrong-password" | install --role-password-stdin >"$work/wrong.out" 2>&1 && fail "a wrong password installed"
    grep -q '接続パスワードが違います' "$work/wrong.out" || { cat "$work/wrong.out"; fail "no wrong-password message"; }
    # The superuser's refusals by their kind: a refused password, with the
    # command only for a system user that exists; the steps' own failure in our words.
    PGPASSWORD=wrong PGPASSFILE="$work/none.pgpass" "$build/quenlarinst" --server --root "$work/other" --no-shortcuts \
        --pg-host 127.0.0.1 --pg-port "$port" --pg-superuser pgadmin --database "$database" --role "$role" \
        >"$work/admin-wrong.out" 2>&1 && fail "installed with a wrong superuser password"
    grep -q 'パスワードを受け付けませんでした' "$work/admin-wrong.out" \
        || { cat "$work/admin-wrong.out"; fail "a refused superuser password was not told"; }
    grep -q 'sudo' "$work/admin-wrong.out" && { cat "$work/admin-wrong.out"; fail "sudo was named for a user that does not exist"; }
    grep -q 'システムユーザーpostgresからだけ' "$work/first.out" || { cat "$work/first.out"; fail "the peer-only superuser was not told"; }
    "$build/quenlarinst" --server-database --pg-host "$work" --pg-port "$port" --database "$database" --role "$role" \
        </dev/null >"$work/steps-root.out" 2>&1 && fail "the superuser's steps ran as root over peer"
    grep -q 'システムユーザーpostgresからだけ' "$work/steps-root.out" && ! grep -q 'FATAL' "$work/steps-root.out" \
        || { cat "$work/steps-root.out"; fail "the steps' own refusal was not said in the operator's words"; }
else
    # The superuser is this user: the setup does its steps itself.
    install >"$work/second.out" 2>&1 || { cat "$work/second.out"; fail "the server side was not installed"; }
    password=$(grep -oP '接続パスワードは\(\K[^)]+' "$work/second.out")
fi
grep -q '暗号化(TLS)' "$work/second.out" || { cat "$work/second.out"; fail "the setup did not say that TLS is off"; }
[ "$(role_sql prefer "SELECT count(*) FROM set_t WHERE key = '定義設定' AND s = 'SERVER-PC'")" = 1 ] \
    || fail "the server computer is not registered"
grep -q '^ssl' "$data/postgresql.auto.conf" && fail "ssl was set without a certificate"
restart_and_check "an installation without a certificate"

# ---- with the consent to make a certificate ---------------------------------
if [ "$(id -u)" -eq 0 ]; then
    eval "runuser -u postgres -- ${command#sudo -u postgres } --make-certificate" <<<"$password" >"$work/cert.out" 2>&1 \
        || { cat "$work/cert.out"; fail "the superuser's steps with a certificate failed"; }
else
    install --make-certificate >"$work/cert.out" 2>&1 || { cat "$work/cert.out"; fail "the certificate step failed"; }
fi
[ "$(stat -c %a "$data/quenlar_server.key")" = 600 ] || fail "the key is not for its owner alone"
[ "$(stat -c %U "$data/quenlar_server.key")" = "$owner" ] || fail "the key does not belong to the server's user"
role_sql require "SELECT 1" >/dev/null || fail "TLS was not turned on"
restart_and_check "TLS was turned on"
role_sql require "SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()" | grep -qx t \
    || fail "the connection after the restart is not over TLS"
# The first computer's row restored away: a second installation registers it again.
role_sql prefer "DELETE FROM set_t WHERE key = '定義設定' AND s = 'SERVER-PC'" >/dev/null
echo "$password" | install --role-password-stdin >"$work/again.out" 2>&1 || { cat "$work/again.out"; fail "reinstall failed"; }
grep -q 'データ作成はしませんでした' "$work/again.out" || { cat "$work/again.out"; fail "the data were made anew"; }
[ "$(role_sql prefer "SELECT count(*) FROM set_t WHERE key = '定義設定' AND s = 'SERVER-PC'")" = 1 ] \
    || fail "a reinstallation did not register the computer again"

# ---- a certificate in place, TLS turned off by the administrator -----------
# The setup sees the certificate there and turns TLS on, making none.
as_owner_sql "ALTER SYSTEM SET ssl = off" >/dev/null && as_owner_sql "SELECT pg_reload_conf()" >/dev/null \
    || fail "ssl could not be turned off"
for _ in $(seq 50); do role_sql require "SELECT 1" >/dev/null 2>&1 || break; sleep 0.1; done
role_sql require "SELECT 1" >/dev/null 2>&1 && fail "ssl did not go off"
certificate=$(md5sum <"$data/quenlar_server.crt")
if [ "$(id -u)" -eq 0 ]; then
    eval "runuser -u postgres -- ${command#sudo -u postgres }" <<<"$password" >"$work/off.out" 2>&1 \
        || { cat "$work/off.out"; fail "the superuser's steps over a certificate in place failed"; }
else
    echo "$password" | install --role-password-stdin >"$work/off.out" 2>&1 \
        || { cat "$work/off.out"; fail "the installation over a certificate in place failed"; }
fi
shown=$(grep -oP '接続パスワードは\(\K[^)]+' "$work/off.out")
[ -n "$shown" ] && password=$shown
role_sql require "SELECT 1" >/dev/null || { cat "$work/off.out"; fail "the certificate in place was not seen: TLS stayed off"; }
[ "$(md5sum <"$data/quenlar_server.crt")" = "$certificate" ] || fail "a new certificate was made over the one in place"
restart_and_check "TLS was turned on over a certificate in place"
echo "server tls: Debian's way in, TLS only where it holds, and a restart after each passed"
