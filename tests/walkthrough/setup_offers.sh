#!/usr/bin/env bash
# Walk-through of the setup program's three offers by keys alone, every key
# answered: the local edition's setup window (Tab and arrows through its
# description, button and check boxes) installs the program from its
# media; the networked edition asks server or client (arrows and Tab
# through the three buttons, Esc leaves), shows the server side's window
# without installing, and the client side's input dialog says its field
# and lets Esc out. The setup runs from a media folder: the built programs
# beside the edition's basic definition file (none: the networked edition).
#
# Usage: setup_offers.sh BUILD_DIR

here=$(cd "$(dirname "$0")" && pwd)
expected=/dev/null
source "$here/lib.sh"

# A media folder of the edition: the built programs (hard links: the setup
# copies them whole) and, for the local edition, its definition file.
make_media() {
    local folder=$1
    mkdir -p "$folder"
    for program in quenlarinst quenlardesk cliantverup; do
        ln "$build_dir/$program" "$folder/$program" 2>/dev/null || cp "$build_dir/$program" "$folder/$program"
    done
}
"$build_dir/quenlarinst" --local --root "$work/seed" >"$work/seed.log" 2>&1 \
    || { echo "walkthrough: the local edition's definition file was not made"; cat "$work/seed.log"; exit 1; }
make_media "$work/media-local"
cp "$work/seed/quenlardesk/trevixkihon.dat" "$work/media-local/"
make_media "$work/media-network"

export QUENLAR_SPEECH_LOG="$log" QUENLAR_FOCUS_LOG="$focus_log"
: >"$log"
: >"$focus_log"
start_setup() { # media folder, root folder
    "$1/quenlarinst" --root "$2" >>"$work/desk.log" 2>&1 &
    desk=$!
    pids+=($desk)
}
await_end() {
    for _ in $(seq 100); do kill -0 "$desk" 2>/dev/null || return 0; pause; done
    fail "the setup did not end: $1"
}
wait_more() { # a new speech line matching the pattern, past count lines already there
    for _ in $(seq 300); do
        [ "$(grep -c -- "$1" "$log")" -gt "$2" ] && return 0
        kill -0 "$desk" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}
heard_since() { tail -n +"$(($1 + 1))" "$log" | grep ' speak ' | cut -d' ' -f4-; }
strict_walk

# ---- the local edition: the window, then the installation -------------------------
start_setup "$work/media-local" "$root"
wait_for 'ローカル版セットアップ。' || fail "the local edition's setup window did not speak"
settle "$(lines)"
mark=$(lines)
key Tab Tab Tab Tab                 # the two check boxes, the description, the button
heard_since "$mark" | grep -q 'デスクトップ チェックあり' || fail "the desktop box was not said"
heard_since "$mark" | grep -q 'スタートメニュー チェックあり' || fail "the menu box was not said"
heard_since "$mark" | grep -q '^説明' || fail "the description was not said"
heard_since "$mark" | grep -q 'インストール ボタン$' || fail "the button was not said"
key shift+Tab shift+Tab Left Right Up Up Down Up
key Return                          # the button: asked first
wait_for 'のインストールしますか。' || fail "the installation was not asked"
key Return
wait_for 'インストールが完了しました' || fail "the installation did not say it was done"
key_quiet Return                    # the setup ends after its one action
await_end "after the local installation"
cmp -s "$build_dir/quenlardesk" "$root/quenlardesk/quenlardesk" || fail "the program was not installed"
[ -x "$root/quenlardesk/quenlardesk" ] || fail "the installed program cannot run"
"$root/quenlardesk/quenlarinst" --check --root "$root" || fail "the installation does not check out"

# ---- the networked edition: server or client -----------------------------------------
# No database server on this computer (whatever systemd lists): the choice is asked.
network_root="$work/network"
mkdir -p "$network_root"
printf '[system]\npgservice=quenlar-walk-no-such-service\n' >"$network_root/quenlar.ini"

start_setup "$work/media-network" "$network_root"
wait_for 'サーバー、クライアントのセットアップ選択' || fail "the choice was not asked"
settle "$(lines)"
key Down Down Down Up Tab shift+Tab Left Right
key_quiet Escape                    # no choice: the setup ends
await_end "after the choice was left"

# The server side: its window only (the installation needs the server's superuser).
choice='サーバー、クライアントのセットアップ選択。サーバー側インストール'
n=$(grep -c "$choice" "$log")
start_setup "$work/media-network" "$network_root"
wait_more "$choice" "$n" || fail "the choice was not asked again"
settle "$(lines)"
key Return
grep -q 'サーバーにします' "$log" || fail "the server side's window was not described"
key Tab Tab Tab shift+Tab
key_quiet Escape
await_end "after the server side's window"

# The client side: its input dialog says the server name field; Esc installs nothing.
n=$(grep -c "$choice" "$log")
start_setup "$work/media-network" "$network_root"
wait_more "$choice" "$n" || fail "the choice was not asked a third time"
n=$(grep -c 'サーバー名設定。サーバー名' "$log")
settle "$(lines)"
key Down Return
grep -q 'クライアントとしてインストールします' "$log" || fail "the client side's window was not described"
key Tab shift+Tab
key Return
[ "$(grep -c 'サーバー名設定。サーバー名' "$log")" -gt "$n" ] || fail "the server name field was not said"
key Tab shift+Tab
key_quiet Escape
await_end "after the client side's input was left"
[ -e "$network_root/quenlardesk/quenlardesk" ] && fail "the client side installed without a server"

strict_report
echo "walkthrough: the setup's three offers were walked with every key answered"
