#!/usr/bin/env bash
# How long keys wait when the server stalls, heard from the real program: a
# server and a client installation on a PostgreSQL cluster of the bench's
# own, both led to the database server through a proxy that stops
# forwarding (stall_keys_support proxy; SIGUSR1 stalls it, SIGUSR2 lets it
# go on), the generated practice in the database, and quenlardesk under
# Xvfb with openbox, driven by xdotool and heard through its speech trace.
#
# For each case the proxy stalls at the moment the case needs and a key is
# pressed; the figure is the time from the key to the program's answer (the
# line that says the stall, or the key's own words when it needed no
# server), beside its goal of the answer deadline and half a second, with
# how often "サーバーが応答しません" was said. The boxes the stall leaves are
# answered with Return, as the operator would. The cases, on the client:
# the data table's first key after it opened, Down and Page Down, the
# appointment book's Page Down, Esc amid a running extraction; on the
# server computer (only it backs up): Esc amid a running backup, then
# whether a file was left in the backup folder. After each case the proxy
# goes on and the program's reconnection is waited for. The traces are
# kept in BUILD_DIR/stall-keys/.
#
# Usage: stall_keys.sh BUILD_DIR [--deadline MS] [--scale F]
#   --deadline  the programs' pganswerdeadline (quenlar.ini [system]); the
#               default 5000 is the program's own
#   --scale     the practice's size (1: 5,000 patients, 200,000 treatments)
# Needs the targets quenlardesk, quenlarinst and stall_keys_support built.
set -uo pipefail
build=$(cd "$1" && pwd)
shift
deadline=5000 scale=1
while [ $# -gt 0 ]; do
    case $1 in
    --deadline) deadline=$2; shift 2 ;;
    --scale) scale=$2; shift 2 ;;
    *) echo "usage: stall_keys.sh BUILD_DIR [--deadline MS] [--scale F]"; exit 2 ;;
    esac
done
here=$(cd "$(dirname "$0")" && pwd)
tests=$here/../tests
support=$build/bench/stall_keys_support
[ -x "$support" ] || { echo "stall keys: $support is missing (ninja stall_keys_support)"; exit 1; }
command -v psql >/dev/null || { echo "stall keys: psql is missing"; exit 1; }
started=$(date +%s)

pg_state=$(mktemp -d)
"$tests/pgcluster.sh" start "$pg_state" >/dev/null || { echo "stall keys: no PostgreSQL cluster could be started"; exit 1; }
read -r pg_host pg_port pg_super <"$pg_state/conninfo"
sql() { psql -h "$pg_host" -p "$pg_port" -U "$pg_super" -d "${2:-postgres}" -XAtq -v ON_ERROR_STOP=1 -c "$1"; }

# Xvfb and openbox, keys, waits (DISPLAY, $work, $log, $focus_log, pids).
source "$tests/walkthrough/lib.sh" "$build"
# The traces are kept in the build folder (stall-keys/) whatever the outcome.
keep() {
    rm -rf "$build/stall-keys" && mkdir -p "$build/stall-keys"
    cp "$log" "$build/stall-keys/speech.txt" 2>/dev/null
    cp "$focus_log" "$build/stall-keys/focus.txt" 2>/dev/null
    cp "$work/desk.log" "$build/stall-keys/program.txt" 2>/dev/null
}
trap 'keep; cleanup; "$tests/pgcluster.sh" stop "$pg_state" >/dev/null; rm -rf "$pg_state"' EXIT
fail() {
    echo "stall keys: $*"
    echo "--- speech (last lines) ---"; cut -d' ' -f2- "$log" 2>/dev/null | tail -n 30
    echo "--- program output ---"; tail -n 20 "$work/desk.log" 2>/dev/null
    exit 1
}
step() { echo "stall keys: $(($(date +%s) - started)) s: $*"; }

# ---- the installations and the practice ---------------------------------------------
database="quenlar_stall_$$" role=quenlar_stall
mkdir -p "$work/server" "$work/client" "$work/shared"
# The server computer keeps its own name when it resolves here, so that
# its program does not stop to ask for its address.
server_name=$(hostname)
getent hosts "$server_name" >/dev/null || server_name=localhost
printf '[system]\ncomputername=%s\n' "$server_name" >"$work/server/quenlar.ini"
printf '[system]\ncomputername=CLIENT-PC\n' >"$work/client/quenlar.ini"
PGPASSFILE="$work/server.pgpass" "$build/quenlarinst" --server --root "$work/server" --no-shortcuts \
    --pg-host "$pg_host" --pg-port "$pg_port" --pg-superuser "$pg_super" --database "$database" --role "$role" \
    --new-role-password >"$work/server.out" 2>&1 || { cat "$work/server.out"; fail "the server side was not installed"; }
password=$(grep -oP '接続パスワードは\(\K[^)]+' "$work/server.out")
[ -n "$password" ] || { cat "$work/server.out"; fail "the server side showed no password"; }
"$support" fill "$pg_host" "$pg_port" "$pg_super" "$database" "$scale" >"$work/fill.out" 2>&1 \
    || { cat "$work/fill.out"; fail "the practice was not filled"; }
step "practice: $(cat "$work/fill.out")"
# The backups go to a shared folder of the bench's own.
sql "UPDATE set_t SET s2 = '$work/shared' WHERE key = 'sever'" "$database" >/dev/null

"$support" proxy "$pg_port" "$work/proxy.port" >"$work/proxy.log" 2>&1 &
proxy=$!
pids+=("$proxy")
for _ in $(seq 100); do [ -s "$work/proxy.port" ] && break; sleep 0.05; done
proxy_port=$(cat "$work/proxy.port" 2>/dev/null)
[ -n "$proxy_port" ] || fail "the proxy did not start"
echo "$password" | PGPASSFILE="$work/client.pgpass" "$build/quenlarinst" --client --root "$work/client" \
    --no-shortcuts --server-name 127.0.0.1 --port "$proxy_port" --database "$database" --role "$role" \
    >"$work/client.out" 2>&1 || { cat "$work/client.out"; fail "the client was not installed"; }
printf 'pganswerdeadline=%s\n' "$deadline" >>"$work/client/quenlar.ini"
grep -q "^pgport=$proxy_port" "$work/client/quenlar.ini" || fail "the client does not reach its server through the proxy"

# Only the server computer backs up: its program reaches the database
# server on localhost, here at the proxy's port.
sed -i "s/^pgport=.*/pgport=$proxy_port/" "$work/server/quenlar.ini"
printf 'pganswerdeadline=%s\n' "$deadline" >>"$work/server/quenlar.ini"

# The program of a computer (client or server), up with its main window.
start_program() {
    [ -n "${desk:-}" ] && { kill "$desk" 2>/dev/null; wait "$desk" 2>/dev/null; }
    : >"$focus_log"
    echo "---- $1" >>"$log"
    QUENLAR_SPEECH_LOG="$log" QUENLAR_FOCUS_LOG="$focus_log" PGPASSFILE="$work/$1.pgpass" \
        "$work/$1/quenlardesk/quenlardesk" --root "$work/$1" >>"$work/desk.log" 2>&1 &
    desk=$!
    pids+=("$desk")
    wait_for "メイン画面" || fail "the $1's main window never spoke"
    wait_ready || fail "the $1's main window did not finish opening"
    quiet_now
    step "the $1's program is up (answer deadline $deadline ms)"
}
: >"$log"
desk=
start_program client

# ---- measuring -------------------------------------------------------------------------
goal=$((deadline + 500))
no_answer="サーバーが応答しません"
results=()
misses=0
stall() { kill -USR1 "$proxy"; pause; }
# Lets the proxy go on, and waits for the program's reconnection (at most 40 s).
go_on() {
    local before=$1
    kill -USR2 "$proxy"
    for _ in $(seq 800); do
        [ "$(grep -c '^connected' "$focus_log")" -gt "$before" ] && { quiet_now; return 0; }
        pause
    done
    fail "the program did not connect again after the stall"
}
connections() { grep -c '^connected' "$focus_log"; }
stamp_ms() { date -d "${1:0:23}" +%s%3N; } # a trace line's time, in epoch milliseconds
# The first line since line $1 that matches $2, within $3 seconds; empty if none.
line_since() {
    local i
    for ((i = 0; i < $3 * 20; i++)); do
        tail -n +"$(($1 + 1))" "$log" | grep -m1 -- "$2" && return 0
        pause
    done
}
said_count() { tail -n +"$(($1 + 1))" "$log" | grep -c -- "$2"; }
# One figure: NAME, milliseconds (or empty when never answered), times said.
report() {
    local name=$1 ms=$2 said=$3 verdict=ok extra=${4:-}
    if [ -z "$ms" ]; then
        ms="never" verdict=MISSED
    elif [ "$ms" -gt "$goal" ]; then
        verdict=MISSED
    fi
    [ "$said" -eq 1 ] || verdict=MISSED
    [ $verdict = ok ] || misses=$((misses + 1))
    results+=("$(printf '%-34s %7s ms   goal %5d ms   stall said %d   %s%s' "$name" "$ms" "$goal" "$said" "$verdict" "$extra")")
    echo "stall keys: ${results[-1]}"
}
active_title() { xdotool getactivewindow getwindowname 2>/dev/null; }
# The boxes the stall left are answered with Return, as the operator would,
# until the window of the case has the keys again.
answer_boxes() {
    local _
    for _ in 1 2 3 4; do
        [ "$(active_title)" = "$1" ] && return 0
        key Return
    done
}
# The key pressed while the link stalls: the time until the program said
# the stall (or, with no server needed, until its first word).
stalled_key() {
    local name=$1 k=$2 before connected_before t0 line ms said title
    quiet_now
    before=$(lines) connected_before=$(connections) title=$(active_title)
    stall
    t0=$(date +%s%3N)
    xdotool key --clearmodifiers "$k"
    line=$(line_since "$before" " speak .*$no_answer" $(((goal + 15000) / 1000)))
    [ -n "$line" ] || line=$(line_since "$before" " speak " 1)
    ms=
    [ -n "$line" ] && ms=$(($(stamp_ms "$line") - t0))
    # Said once: nothing more of it comes while the link stays silent, nor
    # once its box is answered, nor on the way back.
    sleep 2
    answer_boxes "$title"
    go_on "$connected_before"
    said=$(said_count "$before" " speak .*$no_answer")
    report "$name" "$ms" "$said"
}

# ---- the data table: the first key after it opened, Down, Page Down ------------------
key alt+e Return
wait_for "患者 [0-9]*件" || fail "the data table did not open"
quiet_now
stalled_key "data table: first key (Down)" Down
stalled_key "data table: Down" Down
stalled_key "data table: Page Down" Page_Down
key Escape

# ---- the appointment book: Page Down -------------------------------------------------
before=$(lines)
key alt+e Down Return
[ -n "$(line_since "$before" "予定" 15)" ] || fail "the appointment book did not open"
quiet_now
stalled_key "appointment book: Page Down" Page_Down
key Escape
quiet_now

# ---- long work: Esc amid a backup and an extraction ------------------------------------
# The job is started (job_mark: the trace's lines before its key); once it
# has said its start the link stalls, and Esc is pressed a second later.
# Figures: Esc answered (its first word), the stall said once, the window
# closed afterwards, and for the backup no file left in the folder.
stalled_job() {
    local name=$1 started_pattern=$2 given_up=$3 before connected_before t0 line ms said title closed
    connected_before=$(connections)
    [ -n "$(line_since "$job_mark" "$started_pattern" 20)" ] || fail "$name: the job never said it started"
    stall
    sleep 1
    title=$(active_title)
    before=$(lines)
    t0=$(date +%s%3N)
    xdotool key --clearmodifiers Escape
    line=$(line_since "$before" " speak " $(((goal + 15000) / 1000)))
    ms=
    [ -n "$line" ] && ms=$(($(stamp_ms "$line") - t0))
    # The job is given up and the stall said within the deadline.
    line_since "$before" "$given_up\\| speak .*$no_answer" $(((goal + 3000) / 1000)) >/dev/null
    sleep 2
    said=$(said_count "$job_mark" " speak .*$no_answer")
    # Whatever question or notice the end left: answered, then the window is closed.
    closed=no
    for _ in 1 2 3 4; do
        [ "$(active_title)" != "$title" ] && { closed=yes; break; }
        xdotool key --clearmodifiers Escape
        sleep 1
    done
    go_on "$connected_before"
    report "$name: Esc" "$ms" "$said" "   window closed: $closed"
    [ $closed = yes ] || misses=$((misses + 1))
}

# Tab until the last words said hold the pattern (at most 30 Tabs).
tab_to() {
    local _
    for _ in $(seq 30); do
        grep ' speak ' "$log" | tail -n1 | grep -q -- "$1" && return 0
        key Tab
    done
    return 1
}

# Every treatment of the practice, from 1990 to 2030.
key alt+s Return                                 # 抽出 > データの詳細抽出
wait_for "抽出入力" || fail "the extraction window did not open"
quiet_now
key Down Down                                    # 抽出対象: 施術
grep ' speak ' "$log" | tail -n1 | grep -q "施術" || fail "the extraction's kind is not 施術"
tab_to "施術日" || fail "no treatment date among the extraction's conditions"
xdotool type --delay 40 "1990/1/1"
key Tab
xdotool type --delay 40 "2030/12/31"
key Tab
job_mark=$(lines)
xdotool key --clearmodifiers F5
stalled_job "extraction" "抽出を開始します" "抽出を中止しました"
quiet_now

start_program server

key alt+m                                        # 環境設定 > バックアップ・復元 > バックアップ
menu_to "バックアップ・復元"
key Right Return
wait_for "バックアップ元データ" || fail "the backup window did not open"
tab_to "実行" || fail "the backup window's 実行 was not reached"
key Return                                       # "… フォルダにバックアップしますか。"
wait_for "バックアップしますか" || fail "the backup did not ask"
job_mark=$(lines)
xdotool key --clearmodifiers Return              # はい
stalled_job "backup" "バックアップ" "バックアップを中止しました"
leftovers=$(find "$work/shared" -type f | wc -l)
echo "stall keys: backup: files left in the shared folder: $leftovers"
[ "$leftovers" -eq 0 ] || misses=$((misses + 1))
quiet_now

echo
echo "stall keys: answer deadline $deadline ms (goal: the deadline and 0.5 s), practice at scale $scale"
printf '  %s\n' "${results[@]}"
echo "stall keys: $misses missed, $(($(date +%s) - started)) s in all"
