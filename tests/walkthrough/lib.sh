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

for tool in Xvfb openbox xdotool xmodmap; do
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
# One Xvfb with openbox; sets DISPLAY. A walk of two computers starts one each.
displays=()
start_display() {
    local n=${#displays[@]} fd number=
    : >"$work/displayfd.$n"
    exec {fd}<>"$work/displayfd.$n"
    Xvfb -displayfd "$fd" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.$n.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        number=$(head -n1 "$work/displayfd.$n" 2>/dev/null)
        [ -n "$number" ] && break
        sleep 0.05
    done
    [ -n "$number" ] || { echo "walkthrough: Xvfb did not start"; cat "$work/xvfb.$n.log"; exit 1; }
    export DISPLAY=":$number"
    displays+=("$DISPLAY")
    openbox >"$work/openbox.$n.log" 2>&1 &
    pids+=($!)
    # The window manager is there once it names the desktop (at most 15 s).
    for _ in $(seq 300); do
        xdotool get_desktop >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    echo "walkthrough: openbox did not start"; cat "$work/openbox.$n.log"; exit 1
}
start_display

# ---- installation and start -------------------------------------------------
root="$work/root"
log="$work/speech.log"
focus_log="$work/focus.log" # the program's line per key: kind, id, window, name, value
start_desk() {
    "$build_dir/quenlarinst" --local --root "$root" >"$work/install.log" 2>&1 \
        || { echo "walkthrough: installation failed"; cat "$work/install.log"; exit 1; }
    : >"$log"
    : >"$focus_log"
    export QUENLAR_SPEECH_LOG="$log" QUENLAR_FOCUS_LOG="$focus_log"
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
    local before=$1 waited=0
    while [ "$(lines)" -eq "$before" ] && [ $waited -lt 20 ]; do pause; waited=$((waited + 1)); done
    quiet_now $((80 - waited))
}

# Waits until the trace stays still for a moment: what was being said is out
# (at most $1 pauses, 60 unless told).
quiet_now() {
    local waited=0 last now still=0 quiet=4
    # A strict walk judges each key by all it said: a window that opens
    # silent says itself after 250 ms, so the quiet must outlast that.
    [ -n "$strict" ] && quiet=7
    last=$(lines)
    while [ $still -lt $quiet ] && [ $waited -lt "${1:-60}" ]; do
        pause; waited=$((waited + 1))
        now=$(lines)
        if [ "$now" -eq "$last" ]; then still=$((still + 1)); else still=0; last=$now; fi
    done
}

# A key goes where X has its input focus. While a window closes, that is for a
# moment the window manager's own (or none) until it hands the focus to the
# window beneath; on a busy machine a key sent then is lost, though the
# window beneath has already spoken. Wait for the focus to reach a window of
# the program (at most 3 s, then the key goes anyway and the walk judges it).
keys_reach_program() {
    local name
    for _ in $(seq 60); do
        name=$(xdotool getwindowfocus getwindowname 2>/dev/null) && [ -n "$name" ] && [ "$name" != Openbox ] && return 0
        pause
    done
    echo "walkthrough: the keys reach no window of the program (the focus is on \"${name:-}\")"
}

# The keys reach the window of this title (a pattern), at most 15 s: after a
# form closes, before a key meant for the window beneath, which may speak
# before X has handed it the focus.
wait_keys_to() {
    for _ in $(seq 300); do
        [[ $(xdotool getwindowfocus getwindowname 2>/dev/null) == $1 ]] && return 0
        pause
    done
    fail "the keys never reached the window \"$1\""
}

# One key (or several with the same wait), then the speech it caused.
key() {
    local before
    for k in "$@"; do
        before=$(lines)
        [ -n "$strict" ] && strict_before
        keys_reach_program
        xdotool key --clearmodifiers "$k"
        settle "$before"
        [ -n "$strict" ] && strict_after "$k"
    done
}

# ---- checks of a strict walk ---------------------------------------------------
# After `strict_walk`, every key is held to what the operator needs:
# - it is answered by speech (a key said nothing: silence);
# - Tab and Shift+Tab move the focus to another control (no trap);
# - a control entered, or a box whose value changed, is said with the value
#   the control really holds (the program's focus trace);
# and at the end no Latin word is spoken but those the walk typed or allowed
# (`allow_words`). A key that rightly says nothing is pressed with key_quiet.
strict=
# Set while a grid that says its rows by their kana reading has the keys
# (the postal dictionary): the cell's kanji are not in what is said.
by_reading=
problems=()
allowed_words=()
strict_walk() { strict=1; }
allow_words() { allowed_words+=("$@"); }
# A value the program says by its reading (a name in Latin letters).
declare -A spoken_readings=()
say_as() { spoken_readings[$1]=$2; }
speaks() { local all n=0 l; mapfile -t all <"$log"; for l in "${all[@]}"; do [[ $l == *" speak "* ]] && n=$((n + 1)); done; echo $n; }
# The last line of a control ("ready" lines name a window alone,
# "connected" lines nothing).
focus_now() {
    local all i
    mapfile -t all <"$focus_log"
    for ((i = ${#all[@]} - 1; i >= 0; i--)); do
        [[ ${all[i]} == ready$'\t'* || ${all[i]} == connected$'\t'* ]] || { echo "${all[i]}"; return 0; }
    done
    return 1
}
spoken_since() { tail -n +"$(($1 + 1))" "$log" | grep ' speak ' | cut -d' ' -f4-; }
strict_before() { speak_before=$(speaks); line_before=$(lines); focus_before=$(focus_now); }
strict_after() {
    local k=$1 waited=0 now kind id value said before_kind before_id before_value
    # A slow window may speak late: wait a little longer before calling it silence.
    while [ "$(speaks)" -eq "$speak_before" ] && [ $waited -lt 40 ]; do pause; waited=$((waited + 1)); done
    [ $waited -gt 0 ] && settle "$(lines)"
    IFS=$'\t' read -r before_kind before_id _ _ before_value <<<"$focus_before"
    # The focus may be traced before the box it reached is heard (a window
    # the key opened speaks once it is up, after the key's own words): on a
    # busy machine wait for the box's value a while before calling it unsaid.
    waited=0
    while :; do
        now=$(focus_now)
        IFS=$'\t' read -r kind id _ _ value <<<"$now"
        said=$(spoken_since "$line_before")
        [[ $kind == edit || $kind == combo ]] && [ -n "$value" ] && [ "$id" != "$before_id" ] \
            && [[ $said != *"${spoken_readings[$value]:-$value}"* ]] && [ $waited -lt 100 ] || break
        pause
        waited=$((waited + 1))
    done
    if [ -z "$said" ]; then
        problems+=("silence: $k (focus: $now)")
        return
    fi
    # A window's only control keeps the focus, and says there is nowhere to go.
    if [[ $k == Tab || $k == shift+Tab ]] && [ -n "$id" ] && [ "$id" = "$before_id" ] \
        && [[ $said != *"ほかに移る所はありません"* ]]; then
        problems+=("Tab cannot leave: $k stays on $now")
    fi
    # The value said must be the value held: a control entered, a box changed.
    if [ -n "$value" ] && { [ "$id" != "$before_id" ] || { [ "$kind" = combo ] && [ "$value" != "$before_value" ]; }; }; then
        value=${spoken_readings[$value]:-$value}
        case $kind in
        edit|combo) [[ $said == *"$value"* ]] || problems+=("value: $k said \"$said\" but $kind holds \"$value\"") ;;
        grid) value=${value%C} # a marked row's number; the mark is said as a word
              # A backup's time stamp (yyMMddHHmm) is said as its date and time.
              [[ $value =~ ^([0-9]{2})([0-9]{2})([0-9]{2})([0-9]{2})([0-9]{2})$ ]] \
                  && value="${BASH_REMATCH[1]}年${BASH_REMATCH[2]}月${BASH_REMATCH[3]}日${BASH_REMATCH[4]}時${BASH_REMATCH[5]}分"
              if [ -z "$by_reading" ] && [[ ! $value =~ [/:●*] ]] && [[ $said != *"$value"* ]]; then
                  problems+=("value: $k said \"$said\" but the cell holds \"$value\"")
              fi ;;
        esac
    fi
}
# Down through an open menu until the item said starts with the text.
menu_to() {
    local text=$1 i
    for i in $(seq 25); do
        [[ $(grep ' speak ' "$log" | tail -n1 | cut -d' ' -f4-) == *"$text"* ]] && return 0
        key Down
    done
    fail "the menu has no item $text"
}

# A key that rightly says nothing.
key_quiet() {
    local before keep=$strict
    strict=
    for k in "$@"; do before=$(lines); keys_reach_program; xdotool key --clearmodifiers "$k"; settle "$before"; done
    strict=$keep
}
strict_report() {
    local words w ok a
    mapfile -t words < <(grep ' speak ' "$log" | cut -d' ' -f4- | grep -oP '[A-Za-z]+' | sort -u)
    for w in "${words[@]}"; do
        ok=
        for a in "${allowed_words[@]}"; do [ "$w" = "$a" ] && ok=1; done
        [ -n "$ok" ] || problems+=("Latin word spoken: \"$w\" in: $(grep ' speak ' "$log" | cut -d' ' -f4- | grep -m1 -w -- "$w")")
    done
    if [ ${#problems[@]} -gt 0 ]; then
        printf 'walkthrough: %s\n' "${problems[@]}"
        fail "${#problems[@]} problems of a strict walk"
    fi
}

# One character a key, each echoed before the next (the typing echo is on).
# A character outside the keyboard map gets a spare key of its own, bound
# once with xmodmap and never unbound: xdotool would remap a key on the fly
# and put the old map back at once, and a busy program that reads the map
# late sees the old one and drops the character. A character that was not
# echoed is still typed again (at most three times).
# Each display has its own map: a key bound on one is unbound on another.
# A display has only a few spare keys, read once (a key bound to a kanji
# still reads as unbound); when they are all taken, the key of the
# character bound longest ago is bound again.
declare -A char_keys=() char_codes=() spare_of=()
bound_chars=()   # "display character" in the order bound
char_key=
bind_char() { # sets char_key to the key symbol of the character
    local ch=$1 sym code= i spare
    if [ -z "${char_keys[$DISPLAY $ch]:-}" ]; then
        [ -n "${spare_of[$DISPLAY]+read}" ] \
            || spare_of[$DISPLAY]=$(xmodmap -pke | awk 'NF == 3 && $1 == "keycode" && $2 >= 128 { print $2 }' | sort -rn | tr '\n' ' ')
        read -r -a spare <<<"${spare_of[$DISPLAY]}"
        if [ ${#spare[@]} -gt 0 ]; then
            code=${spare[0]}
            spare_of[$DISPLAY]="${spare[*]:1}"
        else
            for i in "${!bound_chars[@]}"; do
                [[ ${bound_chars[i]} == "$DISPLAY "* ]] || continue
                code=${char_codes[${bound_chars[i]}]}
                unset "char_keys[${bound_chars[i]}]" "char_codes[${bound_chars[i]}]" "bound_chars[i]"
                bound_chars=("${bound_chars[@]}")
                break
            done
            [ -n "$code" ] || { echo "walkthrough: no spare key for $ch"; exit 1; }
        fi
        sym=$(printf 'U%04X' "'$ch")
        xmodmap -e "keycode $code = $sym $sym"
        char_keys[$DISPLAY $ch]=$sym
        char_codes[$DISPLAY $ch]=$code
        bound_chars+=("$DISPLAY $ch")
    fi
    char_key=${char_keys[$DISPLAY $ch]}
}
type_text() {
    local before text=$1 i try ch
    for ((i = 0; i < ${#text}; i++)); do
        ch=${text:i:1}
        for try in 1 2 3; do
            before=$(lines)
            if [[ $ch == [[:print:]] && $(printf '%d' "'$ch") -lt 128 ]]; then
                xdotool type --delay 60 "$ch"
            else
                bind_char "$ch"
                xdotool key "$char_key"
            fi
            settle "$before"
            [ "$(lines)" -gt "$before" ] && break
        done
    done
}

# Keys, then a new speech line matching the pattern (at most 15 s): for a
# window that takes its time to open and say where the focus is.
key_awaiting() {
    local pattern=$1 n
    shift
    n=$(grep -c -- "$pattern" "$log")
    key "$@"
    for _ in $(seq 300); do
        [ "$(grep -c -- "$pattern" "$log")" -gt "$n" ] && break
        pause
    done
    # The window goes on to say where its focus is.
    quiet_now
}

# The main window has done what it does after opening (the titles of the
# definitions on its buttons and menus come a second after it speaks), at
# most 15 s. A walk that starts the program again empties the focus log.
wait_ready() {
    for _ in $(seq 300); do
        grep -q $'^ready\t' "$focus_log" 2>/dev/null && return 0
        kill -0 "$desk" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# The focus on a control of this kind (edit, password, …), at most 15 s: a
# field typed into without an echo must hold the focus first.
wait_focus() {
    for _ in $(seq 300); do
        [[ $(focus_now) == "$1"$'\t'* ]] && return 0
        sleep 0.05
    done
    return 1
}

# Until the command succeeds, at most 15 s: a file written, a row stored.
wait_until() {
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.05
    done
    return 1
}

wait_for() { # a speech line matching the pattern, at most 15 s
    for _ in $(seq 300); do
        grep -q -- "$1" "$log" && return 0
        kill -0 "$desk" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# A shot of the screen just before the key that opens a window, for
# check_painted.
shot_before() { "$build_dir/tests/walkthrough_window_shot" "$work/before.png" || fail "no shot of the screen"; }

# The window of this title is painted, at most 6.5 s after it is up. A
# window never painted shows a sighted colleague one colour (black), or
# here what lay beneath it when it opened (the shot_before), however well
# it speaks.
check_painted() {
    local title=$1 id= found= start X Y WIDTH HEIGHT
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n1)
        [ -n "$id" ] && break
        pause
    done
    [ -n "$id" ] || fail "the window $title was never shown"
    start=$EPOCHREALTIME
    # Its place on the screen. xdotool adds the window's offset in the
    # frame twice (a title bar's height too low), and a black box with the
    # strip beneath it then passes for painted.
    command -v xwininfo >/dev/null || fail "xwininfo is missing (tools/packages.sh installs it)"
    eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X:/ { print "X=" $NF } /Absolute upper-left Y:/ { print "Y=" $NF }
                                       /^ *Width:/ { print "WIDTH=" $NF } /^ *Height:/ { print "HEIGHT=" $NF }')"
    while :; do
        found=$("$build_dir/tests/walkthrough_window_shot" "$work/before.png" "$X" "$Y" "$WIDTH" "$HEIGHT") \
            && { echo "walkthrough: $title painted ($found)"; return 0; }
        [ $((${EPOCHREALTIME/./} - ${start/./})) -gt 6500000 ] && break # microseconds
        for _ in $(seq 5); do pause; done
    done
    fail "the window $title was not painted in 6.5 s (${found:-no shot})"
}

fail() {
    echo "walkthrough: $*"
    echo "--- speech trace ---"; cut -d' ' -f3- "$log"
    echo "--- program output ---"; cat "$work/desk.log"
    exit 1
}


# ---- compare ------------------------------------------------------------------
# Text typed that differs from day to day (a date): its echo, one character
# a line, becomes one word in the trace. ASCII text only.
typed_folds=()
fold_typed() { typed_folds+=("$1|$2"); }
fold_echo() {
    awk -v chars="$1" -v token="$2" '
        BEGIN { n = length(chars); for (k = 1; k <= n; k++) c[k] = substr(chars, k, 1) }
        function flush() { for (k = 1; k <= b; k++) print buf[k]; b = 0; i = 0 }
        {
            if (i > 0 && $0 == "stop") { buf[++b] = $0; next }
            if ($0 == "speak " c[i + 1]) { buf[++b] = $0; if (++i == n) { print "speak " token; b = 0; i = 0 }; next }
            flush()
            if ($0 == "speak " c[1]) { buf[++b] = $0; i = 1; next }
            print
        }
        END { flush() }'
}
finish() {
    # Today's date, however a window writes it, becomes one word, so the
    # trace holds on any day (the walk runs within one day).
    local today tomorrow fold
    today="$(date +%Y)年 ?$(date +%-m)月 ?$(date +%-d)日( ?\([日月火水木金土]\)| [日月火水木金土]曜)?"
    tomorrow="$(date -d tomorrow +%Y)年 ?$(date -d tomorrow +%-m)月 ?$(date -d tomorrow +%-d)日( ?\([日月火水木金土]\)| [日月火水木金土]曜)?"
    cut -d' ' -f3- "$log" | sed -E "s/$today/〈今日〉/g; s/$tomorrow/〈明日〉/g" >"$work/actual.txt"
    for fold in "${typed_folds[@]}"; do
        fold_echo "${fold%%|*}" "${fold#*|}" <"$work/actual.txt" >"$work/folded.txt"
        mv "$work/folded.txt" "$work/actual.txt"
    done
    if [ "$record" = "--record" ]; then
        cp "$work/actual.txt" "$expected"
        echo "walkthrough: expected trace written ($(wc -l <"$expected") lines)"
        [ -n "$strict" ] && strict_report
        exit 0
    fi
    [ -n "$strict" ] && strict_report
    if ! diff -u "$expected" "$work/actual.txt"; then
        fail "the speech differs from $expected"
    fi
    # No focus change is silent in English: every spoken line holds Japanese
    # (a typed digit, letter, "/" or "-" is echoed as it stands), or only
    # words the walk allows (a list of names stored in Latin letters).
    local line words w ok
    while IFS= read -r line; do
        mapfile -t words < <(grep -oP '[A-Za-z]+' <<<"${line#speak }")
        ok=; [ ${#words[@]} -gt 0 ] && ok=1
        for w in "${words[@]}"; do
            [[ " ${allowed_words[*]} " == *" $w "* ]] || ok=
        done
        [ -n "$ok" ] || fail "an English or empty line was spoken: $line"
    done < <(grep '^speak ' "$work/actual.txt" | grep -vP '[^\x00-\x7f]|^speak [-/a-z0-9]$')
    echo "walkthrough: $(wc -l <"$work/actual.txt") speech lines as expected"
}

# Text into a field that does not echo (a password): typed once, as it stands.
type_quiet() {
    local before
    before=$(lines)
    xdotool type --delay 60 "$1"
    settle "$before"
}
