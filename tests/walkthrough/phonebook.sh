#!/usr/bin/env bash
# Walk-through of the phone book by keys alone: opened from the main
# window's menu, an entry found by its kana key, the dial settings set to
# COM1, and the entry's number dialled into a pseudo-terminal standing in
# for the modem (COM1 mapped to it in quenlar.ini). The bytes the modem
# received must be the dial and the hang-up, exactly.
#
# Usage: phonebook.sh BUILD_DIR

here=$(cd "$(dirname "$0")" && pwd)
expected=/dev/null
source "$here/lib.sh"
command -v sqlite3 >/dev/null || { echo "walkthrough: sqlite3 is missing"; exit 77; }

# ---- the modem ----------------------------------------------------------------
"$build_dir/tests/walkthrough_pty_modem" "$work/modem-device" "$work/modem-received" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/modem-device" ] && break; pause; done
modem=$(cat "$work/modem-device" 2>/dev/null)
[ -n "$modem" ] || fail "the pseudo-terminal did not open"

# ---- an installation with two entries and COM1 at the modem ------------------------
"$build_dir/quenlarinst" --local --root "$root" >"$work/install.log" 2>&1 \
    || { echo "walkthrough: installation failed"; cat "$work/install.log"; exit 1; }
database=$(find "$root" -name quenlar.db | head -n1)
[ -n "$database" ] || fail "no database in the installation"
sqlite3 "$database" "INSERT INTO tel_t (furigana1, namae1, tel1) VALUES ('アオキ', '青木医院', '03-3333-4444');
                     INSERT INTO tel_t (furigana1, namae1, tel1) VALUES ('ヤマダ', '山田商店', '03-1234-5678');" \
    || fail "the entries were not written"
printf '[system]\r\nCOM1=%s\r\n' "$modem" >>"$root/quenlar.ini"
: >"$log"
: >"$focus_log"
export QUENLAR_SPEECH_LOG="$log" QUENLAR_FOCUS_LOG="$focus_log"
"$build_dir/quenlardesk" --root "$root" >"$work/desk.log" 2>&1 &
desk=$!
pids+=($desk)

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"

last_said() { tail -n 1 "$log" | cut -d' ' -f3-; }

# ---- the phone book, the entry by its kana key -----------------------------------------
key alt+e Up Return                              # データ表(&E) > the phone book (last item)
wait_for " 2件" || fail "the phone book did not open"
key 7                                            # kana key ヤ
grep -q "ﾌﾘｶﾞﾅ検索 .*山田商店" "$log" || fail "the kana key did not find the entry"
for _ in $(seq 8); do                            # over to its number
    key Right
    [[ $(last_said) =~ ^speak\ +電話番号 ]] && break
done
[[ $(last_said) == *"03-1234-5678"* ]] || fail "the number's cell was not reached"

# ---- the dial settings: COM1, tone ------------------------------------------------------
key ctrl+F4                                      # オートダイアル
wait_for "03-1234-5678の 文字入力" || fail "the dial window did not open with the number"
key Tab Tab Return                               # オートダイヤル設定
wait_for "通信ポート" || fail "the dial settings did not open"
key Down Tab Down Tab Return                     # COM1, トーン, 設定
wait_for "オートダイヤル設定の　確認" || fail "the dial settings did not close"

# ---- the dial ---------------------------------------------------------------------------------
key Tab                                          # back to the number
key Return                                       # ダイヤルしますか?
wait_for "にダイヤルしますか" || fail "the dial was not confirmed"
key Return                                       # はい
wait_for "受話器を取ってから" || fail "the number was not dialled"
for _ in $(seq 40); do [ -s "$work/modem-received" ] && break; pause; done
dialled=$(od -An -c "$work/modem-received" | tr -s ' ')
[ "$(cat "$work/modem-received")" = $'ATDT03-1234-5678\r' ] \
    || fail "the modem received before the handset:$dialled"
key Return                                       # the handset is taken: hang up
for _ in $(seq 40); do grep -q ATH "$work/modem-received" && break; pause; done
expected_bytes=$'ATDT03-1234-5678\r\nATH\r\n'
[ "$(cat "$work/modem-received"; echo .)" = "$expected_bytes." ] \
    || fail "the modem received:$(od -An -c "$work/modem-received" | tr -s ' ')"

# ---- close ----------------------------------------------------------------------------------
key Escape Escape                                # the dial window, the phone book
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
echo "walkthrough: the modem received $(wc -c <"$work/modem-received") bytes as expected"
