#!/usr/bin/env bash
# Every setup step run again, as an administrator told to run a command runs
# it once more when something fails, and across modes, on a networked
# practice with a client: the server side twice, its superuser's steps
# twice, the client twice, a local installation over each side, a client of
# the server computer's name (every computer installed from Debian's
# defaults is called "debian"), and removal twice. After each pair every
# installed computer's program logs in and speaks its main window: the real
# program with its own login and activation, started without a display.
# Arguments: BUILD_DIR.
set -uo pipefail
build=$(cd "$1" && pwd)
conninfo="$build/pgcluster/conninfo"
[ -f "$conninfo" ] || { echo "repeated steps: the PostgreSQL cluster is not running"; exit 1; }
read -r pg_host pg_port pg_super < "$conninfo"
command -v psql >/dev/null || { echo "repeated steps: psql is missing"; exit 77; }
sql() { psql -h "$pg_host" -p "$pg_port" -U "$pg_super" -d "${2:-postgres}" -XAtq -v ON_ERROR_STOP=1 -c "$1"; }
if [ "$(sql 'SHOW ssl')" != on ]; then
    echo "repeated steps: the cluster offers no TLS (openssl missing?)"
    exit 77
fi

work=$(mktemp -d)
pids=()
# The cluster makes this role log in over TLS with its password; the first
# server side gives it a password of its own.
database="quenlar_repeat_$$" role=quenlar_repeat
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    sql "DROP DATABASE IF EXISTS $database" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
export QUENLAR_SCREEN_READER=0 SPEECHD_ADDRESS="unix_socket:$work/no-speechd"
export QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="qt.qpa.*=false" LANG=C.UTF-8

fail() { echo "repeated steps: $*"; exit 1; }

# A computer: its root folder, its name and its password file.
computer() {
    mkdir -p "$work/$1"
    printf '[system]\ncomputername=%s\n' "$2" >"$work/$1/quenlar.ini"
}
# The server computer keeps its own name, which resolves here as Debian's
# /etc/hosts makes "debian" resolve; the twin is a client of that name.
server_name=$(hostname)
getent hosts "$server_name" >/dev/null || server_name=localhost
computer server "$server_name"
computer client CLIENT-PC
computer twin "$server_name"

# quenlarinst on a computer: inst NAME ARGS…; what it said in $work/NAME.out.
inst() {
    local name=$1
    shift
    PGPASSFILE="$work/$name.pgpass" "$build/quenlarinst" --root "$work/$name" --no-shortcuts "$@" \
        >"$work/$name.out" 2>&1
}
server_args=(--pg-host "$pg_host" --pg-port "$pg_port" --pg-superuser "$pg_super" --database "$database" --role "$role")
client_args=(--server-name 127.0.0.1 --port "$pg_port" --database "$database" --role "$role")
said() { # NAME TEXT WHAT
    grep -qF -- "$2" "$work/$1.out" || { cat "$work/$1.out"; fail "$3: '$2' was not said"; }
}
registered() { sql "SELECT count(*) FROM set_t WHERE key = '定義設定' AND s = '$1'" "$database"; }

# The programs of the computers named (NAME:MODE, MODE as the main window
# says it), all at once: each speaks its main window and holds a session of
# the practice's role on the server (told apart by the application name
# libpq takes from PGAPPNAME), since the window speaks before it logs in.
programs_log_in() {
    local label=$1 entry name mode reached
    shift
    declare -A started
    for entry in "$@"; do
        name=${entry%%:*}
        : >"$work/$name.speech"
        QUENLAR_SPEECH_LOG="$work/$name.speech" PGPASSFILE="$work/$name.pgpass" PGAPPNAME="repeat-$name" \
            "$work/$name/quenlardesk/quenlardesk" --root "$work/$name" >"$work/$name.desk" 2>&1 &
        started[$name]=$!
        pids+=($!)
    done
    for entry in "$@"; do
        name=${entry%%:*} mode=${entry#*:} reached=
        for _ in $(seq 150); do
            if grep -qF "メイン画面 (${mode}版)" "$work/$name.speech" \
                && [ "$(sql "SELECT count(*) FROM pg_stat_activity WHERE usename = '$role' AND application_name = 'repeat-$name'")" -ge 1 ]; then
                reached=1
                break
            fi
            kill -0 "${started[$name]}" 2>/dev/null || break
            sleep 0.1
        done
        kill "${started[$name]}" 2>/dev/null
        wait "${started[$name]}" 2>/dev/null
        if [ -z "$reached" ]; then
            cut -d' ' -f3- "$work/$name.speech"
            cat "$work/$name.desk"
            fail "$label: the program of $name did not log in and reach its main window"
        fi
    done
}

# ---- the practice: the server side and a client ------------------------------
inst server --server "${server_args[@]}" --new-role-password || { cat "$work/server.out"; fail "the server side was not installed"; }
password=$(grep -oP '接続パスワードは\(\K[^)]+' "$work/server.out")
[ -n "$password" ] || { cat "$work/server.out"; fail "the server side showed no password"; }
echo "$password" | inst client --client "${client_args[@]}" || { cat "$work/client.out"; fail "the client was not installed"; }
sql "INSERT INTO user_t (namae1) VALUES ('残る患者')" "$database" >/dev/null || fail "the practice's tables are missing"
programs_log_in "installed" server:サーバー client:クライアント

# ---- each step twice ----------------------------------------------------------
for attempt in 1 2; do
    inst server --server "${server_args[@]}" || { cat "$work/server.out"; fail "the server side again ($attempt)"; }
    said server 'データ作成はしませんでした' "the server side again ($attempt)"
    grep -qF '接続パスワードは(' "$work/server.out" && fail "the server side again gave the role a new password"
done
programs_log_in "the server side twice" server:サーバー client:クライアント

# The superuser's steps as an administrator runs them at a terminal: no password given.
for attempt in 1 2; do
    inst server --server-database "${server_args[@]}" </dev/null \
        || { cat "$work/server.out"; fail "the superuser's steps again ($attempt)"; }
    said server 'はすでにあり、接続パスワードはそのままです' "the superuser's steps again ($attempt)"
done
programs_log_in "the superuser's steps twice" server:サーバー client:クライアント

for attempt in 1 2; do
    echo "$password" | inst client --client "${client_args[@]}" || { cat "$work/client.out"; fail "the client again ($attempt)"; }
done
[ "$(registered CLIENT-PC)" = 1 ] || fail "the client is not registered exactly once"
programs_log_in "the client twice" server:サーバー client:クライアント

# ---- across modes -------------------------------------------------------------
for name in server client; do
    cp "$work/$name/quenlardesk/trevixkihon.dat" "$work/$name.definition"
    for attempt in 1 2; do
        inst "$name" --local && fail "a local installation replaced the $name side"
        said "$name" 'アンインストールしてから' "a local installation over the $name side ($attempt)"
    done
    cmp -s "$work/$name.definition" "$work/$name/quenlardesk/trevixkihon.dat" || fail "the $name side's definition file was changed"
    [ -e "$work/$name/quenlardesk/trevixdata" ] && fail "a local database was made over the $name side"
done
programs_log_in "a local installation over each side" server:サーバー client:クライアント

# A client of the server's name: refused, every time for the same
# reason, with nothing left; named anew as it is told, it installs.
for attempt in 1 2; do
    echo "$password" | inst twin --client "${client_args[@]}" && fail "a client took the server's computer name"
    said twin "コンピュータ名($server_name)" "a client of the server's name ($attempt)"
    said twin 'computername=' "a client of the server's name ($attempt)"
    [ "$(ls -A "$work/twin")" = quenlar.ini ] || fail "a refused client left files: $(ls -A "$work/twin")"
done
[ "$(registered "$server_name")" = 1 ] || fail "a client of the server's name changed the server's row"
printf '[system]\ncomputername=%s-2\n' "$server_name" >"$work/twin/quenlar.ini"
echo "$password" | inst twin --client "${client_args[@]}" || { cat "$work/twin.out"; fail "the renamed client was not installed"; }
programs_log_in "a client of the server's name" server:サーバー client:クライアント twin:クライアント

# ---- removal twice ------------------------------------------------------------
inst client --remove || { cat "$work/client.out"; fail "the client was not removed"; }
inst client --remove && fail "a second removal of the client removed something"
said client 'インストールされていません' "the client removed again"
[ "$(registered CLIENT-PC)" = 0 ] || fail "the removed client is still registered"
programs_log_in "the client removed twice" server:サーバー twin:クライアント
echo "$password" | inst client --client "${client_args[@]}" || { cat "$work/client.out"; fail "the removed client was not installed again"; }

inst server --remove || { cat "$work/server.out"; fail "the server side was not removed"; }
inst server --remove && fail "a second removal of the server side removed something"
said server 'インストールされていません' "the server side removed again"
programs_log_in "the server side removed twice" client:クライアント twin:クライアント
# Its password left with the installation: given again, the server side installs over the data.
echo "$password" | inst server --server "${server_args[@]}" --role-password-stdin \
    || { cat "$work/server.out"; fail "the removed server side was not installed again"; }
said server 'データ作成はしませんでした' "the server side installed again"
[ "$(sql "SELECT count(*) FROM user_t WHERE namae1 = '残る患者'" "$database")" = 1 ] || fail "the practice's data were touched"
for computer in "$server_name" CLIENT-PC "$server_name-2"; do
    [ "$(registered "$computer")" = 1 ] || fail "$computer is not registered exactly once"
done
programs_log_in "all installed again" server:サーバー client:クライアント twin:クライアント

# ---- a password the server refuses --------------------------------------------
# A computer whose saved password no longer matches is told so at start,
# not left with its main window's title while the program retries.
sed -i "s/:$password\$/:not-the-password/" "$work/twin.pgpass"
grep -q ':not-the-password$' "$work/twin.pgpass" || fail "the client's password file holds no line to change"
: >"$work/twin.speech"
QUENLAR_SPEECH_LOG="$work/twin.speech" PGPASSFILE="$work/twin.pgpass" \
    "$work/twin/quenlardesk/quenlardesk" --root "$work/twin" >"$work/twin.desk" 2>&1 &
refused=$!
pids+=($refused)
for _ in $(seq 150); do
    grep -qF '接続パスワードが違います' "$work/twin.speech" && break
    sleep 0.1
done
kill "$refused" 2>/dev/null
wait "$refused" 2>/dev/null
grep -qF '接続パスワードが違います' "$work/twin.speech" \
    || { cut -d' ' -f3- "$work/twin.speech"; fail "a refused password was not said"; }
echo "repeated steps: every step twice and across modes passed"
