# Shared by the walk-throughs of the real program: a fresh local installation
# in a temporary root, quenlardesk under Xvfb with openbox, keys from xdotool,
# the speech trace compared with an expected trace kept beside the script.
#
# A walk sets `expected` (its expected trace) and sources this file with
# BUILD_DIR [--record] as its arguments; it then calls start_desk, drives
# the program with key / type_text / wait_for, and ends with finish.
set -uo pipefail

build_dir=$(cd "$1" && pwd)
record=${2:-}

for tool in Xvfb openbox xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "walkthrough: $tool is missing (tools/packages.sh installs it)"
        exit 77 # skipped
    fi
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS
export QUENLAR_SCREEN_READER=0
# No speech daemon is asked for or started: the trace is what counts.
export SPEECHD_ADDRESS="unix_socket:$work/no-speechd"
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES="qt.qpa.*=false"
export LANG=C.UTF-8

# ---- display and window manager -------------------------------------------
exec 5<> "$work/displayfd"
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    display=$(head -n1 "$work/displayfd" 2>/dev/null)
    [ -n "$display" ] && break
    sleep 0.05
done
[ -n "${display:-}" ] || { echo "walkthrough: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$display"
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 0.5

# ---- installation and start -------------------------------------------------
root="$work/root"
log="$work/speech.log"
start_desk() {
    "$build_dir/quenlarinst" --local --root "$root" >"$work/install.log" 2>&1 \
        || { echo "walkthrough: installation failed"; cat "$work/install.log"; exit 1; }
    : >"$log"
    export QUENLAR_SPEECH_LOG="$log"
    "$build_dir/quenlardesk" --root "$root" >"$work/desk.log" 2>&1 &
    desk=$!
    pids+=($desk)
}

# Counting and pausing without starting a process each time (the machine may be busy).
mkfifo "$work/never"
exec 6<>"$work/never"
pause() { read -r -t 0.05 -u 6 || true; }
lines() { local all; mapfile -t all <"$log"; echo "${#all[@]}"; }

# Waits until the trace has grown and then stayed still for a moment (the
# voice queue speaks 50 ms after a burst); a key that says nothing costs 1 s.
settle() {
    local before=$1 waited=0 last now still=0
    while [ "$(lines)" -eq "$before" ] && [ $waited -lt 20 ]; do pause; waited=$((waited + 1)); done
    last=$(lines)
    while [ $still -lt 4 ] && [ $waited -lt 80 ]; do
        pause; waited=$((waited + 1))
        now=$(lines)
        if [ "$now" -eq "$last" ]; then still=$((still + 1)); else still=0; last=$now; fi
    done
}

# One key (or several with the same wait), then the speech it caused.
key() {
    local before
    for k in "$@"; do
        before=$(lines)
        xdotool key --clearmodifiers "$k"
        settle "$before"
    done
}

# One character a key, each echoed before the next (the typing echo is on).
# A character outside the keyboard map goes through a key xdotool remaps on
# the fly, and the program can see that key before the new map: a character
# that was not echoed is typed again (at most three times).
type_text() {
    local before text=$1 i try
    for ((i = 0; i < ${#text}; i++)); do
        for try in 1 2 3; do
            before=$(lines)
            xdotool type --delay 60 "${text:i:1}"
            settle "$before"
            [ "$(lines)" -gt "$before" ] && break
        done
    done
}

wait_for() { # a speech line matching the pattern, at most 15 s
    for _ in $(seq 300); do
        grep -q -- "$1" "$log" && return 0
        kill -0 "$desk" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

fail() {
    echo "walkthrough: $*"
    echo "--- speech trace ---"; cut -d' ' -f3- "$log"
    echo "--- program output ---"; cat "$work/desk.log"
    exit 1
}


# ---- compare ------------------------------------------------------------------
finish() {
    # Today's date, however a window writes it, becomes one word, so the
    # trace holds on any day (the walk runs within one day).
    local today
    today="$(date +%Y)年 ?$(date +%-m)月 ?$(date +%-d)日( ?\([日月火水木金土]\)| [日月火水木金土]曜)?"
    cut -d' ' -f3- "$log" | sed -E "s/$today/〈今日〉/g" >"$work/actual.txt"
    if [ "$record" = "--record" ]; then
        cp "$work/actual.txt" "$expected"
        echo "walkthrough: expected trace written ($(wc -l <"$expected") lines)"
        exit 0
    fi
    if ! diff -u "$expected" "$work/actual.txt"; then
        fail "the speech differs from $expected"
    fi
    # No focus change is silent in English: every spoken line holds Japanese.
    if grep '^speak ' "$work/actual.txt" | grep -qvP '[^\x00-\x7f]|^speak [/a-z0-9]$'; then
        fail "an English or empty line was spoken"
    fi
    echo "walkthrough: $(wc -l <"$work/actual.txt") speech lines as expected"
}

# Text into a field that does not echo (a password): typed once, as it stands.
type_quiet() {
    local before
    before=$(lines)
    xdotool type --delay 60 "$1"
    settle "$before"
}
