#!/bin/bash
# Japanese speech as ./run sets it up, through the real daemon: the voice
# fetched into the build folder, tools/setup-speech.sh writing the
# speech-dispatcher configuration of a throwaway home, and a daemon started
# from that configuration rendering a kanji sentence for the language "ja".
# The player is replaced by a copy, so the rendered WAV is kept; it must be
# several seconds of sound, not silence.
#
# Usage: speech_ja.sh BUILD_DIR
# Skipped (77) only when the voice cannot be fetched for lack of network.

build=$(cd "${1:?usage: speech_ja.sh BUILD_DIR}" && pwd) || exit 1
top=$(cd "$(dirname "$0")/../.." && pwd)
sentence="患者を登録しました。データ表、山田太郎様"
voice="$build/hts-voice/nitech-jp-atr503-m001/nitech_jp_atr503_m001.htsvoice"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$top/tools/fetch-voice.sh" "$build/hts-voice"
case $? in
    0) ;;
    75) echo "SKIP: no network, so no Japanese voice to speak with." >&2; exit 77 ;;
    *) fail "the Japanese voice could not be placed" ;;
esac

missing=()
for command in open_jtalk spd-say speech-dispatcher sox; do
    command -v "$command" >/dev/null || missing+=("$command")
done
[ ${#missing[@]} -eq 0 ] || fail "missing commands (./test installs them): ${missing[*]}"

work=$(mktemp -d) || exit 1
cleanup() {
    local pid
    pid=$(cat "$work/run/speech-dispatcher/pid/speech-dispatcher.pid" 2>/dev/null)
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/run" "$work/heard"
chmod 700 "$work/run"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run"
unset DBUS_SESSION_BUS_ADDRESS

QUENLAR_HTS_VOICE="$voice" QUENLAR_SPEECH_PLAYER="cp -t $work/heard" \
    "$top/tools/setup-speech.sh" --force || fail "setup-speech.sh failed"
conf="$XDG_CONFIG_HOME/speech-dispatcher"
grep -qxF "# voice: $voice" "$conf/modules/quenlar-openjtalk.conf" \
    || fail "the module does not speak with the fetched voice"

# The generic module opens a sound device even though its own player plays;
# a test machine may have none.
printf 'AudioOutputMethod "alsa"\nAudioALSADevice "null"\n' >> "$conf/speechd.conf"

timeout 60 spd-say -l ja -w "$sentence" || fail "spd-say could not speak Japanese"
wav=""
for _ in $(seq 50); do
    wav=$(find "$work/heard" -name '*.wav' -print -quit)
    [ -n "$wav" ] && break
    sleep 0.2
done
if [ -z "$wav" ]; then
    cat "$work/run/speech-dispatcher/log/"*.log >&2 2>/dev/null
    fail "speech-dispatcher rendered nothing for \"$sentence\""
fi

stat=$(sox "$wav" -n stat 2>&1) || fail "sox cannot read the rendered WAV: $stat"
length=$(echo "$stat" | sed -n 's/^Length (seconds): *//p')
rms=$(echo "$stat" | sed -n 's/^RMS *amplitude: *//p')
peak=$(echo "$stat" | sed -n 's/^Maximum amplitude: *//p')
echo "rendered \"$sentence\": $length s, RMS $rms, peak $peak"
awk -v l="$length" -v r="$rms" -v p="$peak" 'BEGIN { exit !(l >= 3 && r >= 0.01 && p >= 0.1) }' \
    || fail "expected at least 3 s of sound (RMS >= 0.01, peak >= 0.1)"
exit 0
