#!/usr/bin/env bash
# The program as a screen reader reads it over the AT-SPI bus: the main
# window, the data table, the record input form and the appointment book,
# each walked by accessible_names.py, which fails on a focusable control
# not named by its field (a combo box named by its value, a label not
# linked to its control, a button named by a caption it no longer shows).
#
# Usage: accessible_names.sh BUILD_DIR

here=$(cd "$(dirname "$0")" && pwd)
expected=/dev/null
source "$here/lib.sh"

launcher=/usr/libexec/at-spi-bus-launcher
if [ ! -x "$launcher" ] || ! command -v dbus-daemon >/dev/null \
    || ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "accessible names: at-spi2-core, dbus-daemon or python3-pyatspi is missing (tools/packages.sh installs them)"
    exit 77 # skipped
fi

# A session bus of its own with the accessibility bus on it, as a desktop has.
: >"$work/bus.address"
dbus-daemon --session --nofork --print-address=3 3>"$work/bus.address" >"$work/bus.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/bus.address" ] && break; sleep 0.05; done
[ -s "$work/bus.address" ] || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.address")
"$launcher" --launch-immediately >"$work/launcher.log" 2>&1 &
pids+=($!)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

check() {
    /usr/bin/python3 -B "$here/accessible_names.py" "$@" 2>>"$work/controls.log" \
        || { echo "--- controls read ---"; cat "$work/controls.log"; fail "misnamed controls"; }
}

start_desk
wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"
# Two buttons show the titles of the definitions, not their first captions.
check "メイン画面" データ表 予定 データ表2 集計 抽出 電話 終了

key alt+e Return                                 # データ表(&E) > データ表
wait_for "患者 0件" || fail "the data table did not open"
check "患者"

key F2                                           # データ追加: the input form
wait_for "フリガナの" || fail "the input form did not open"
check --linked "追加" フリガナ 氏名 敬称 保険種別
key Escape
key Escape                                       # the data table closes

key_awaiting "予定 .*件" alt+e Down Return       # データ表 > 予定: the book says its day
check "予定"

key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
echo "accessible names: every control named by its field"
