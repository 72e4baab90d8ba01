#!/usr/bin/env bash
# Walk-through of the postal-code dictionary by keys alone: a new patient in
# the record input form, its postcode field opens the dictionary (Ctrl+F4),
# the kana key ﾄ finds 東京都, Tab leads through the municipalities and the
# districts, and the button "郵便番号と住所" hands postcode and address back
# into the form. The dictionary is made from a small KEN_ALL CSV in CP932
# with the build's converter. Checks what must be said on the way.
#
# Usage: postal.sh BUILD_DIR

here=$(cd "$(dirname "$0")" && pwd)
expected=/dev/null
source "$here/lib.sh"

# ---- installation, the dictionary, start ----------------------------------------
"$build_dir/quenlarinst" --local --root "$root" >"$work/install.log" 2>&1 \
    || { echo "walkthrough: installation failed"; cat "$work/install.log"; exit 1; }
cat >"$work/ken_all.txt" <<'CSV'
13101,"100  ","1000000","ﾄｳｷｮｳﾄ","ﾁﾖﾀﾞｸ","ｲｶﾆｹｲｻｲｶﾞﾅｲﾊﾞｱｲ","東京都","千代田区","以下に掲載がない場合",0,0,0,0,0,0
13101,"100  ","1000001","ﾄｳｷｮｳﾄ","ﾁﾖﾀﾞｸ","ﾁﾖﾀﾞ","東京都","千代田区","千代田",0,0,0,0,0,0
27127,"530  ","5300001","ｵｵｻｶﾌ","ｵｵｻｶｼｷﾀｸ","ｳﾒﾀﾞ","大阪府","大阪市北区","梅田",0,0,1,0,0,0
CSV
sed 's/$/\r/' "$work/ken_all.txt" | iconv -f UTF-8 -t CP932 >"$work/KEN_ALL.CSV" \
    || { echo "walkthrough: iconv cannot write CP932"; exit 1; }
"$build_dir/quenlarpostal" kenall "$work/KEN_ALL.CSV" "$root/quenlardesk/youbindic/youbin.db" >"$work/postal.log" 2>&1 \
    || { echo "walkthrough: the dictionary was not made"; cat "$work/postal.log"; exit 1; }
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

# ---- a new patient, to its postcode field -------------------------------------------
key alt+e Return                                 # データ表(&E) > データ表
wait_for "データ表" || fail "the data table did not open"
key F2                                           # データ追加: the input form
for _ in $(seq 30); do
    last_said | grep -q "郵便番号" && break
    key Tab
done
last_said | grep -q "郵便番号" || fail "no postcode field reached by Tab"

# ---- the dictionary ----------------------------------------------------------------
key ctrl+F4                                      # アイテムを開く: 郵便番号簿を開く
wait_for "県別  ｱｲﾁｹﾝ" || fail "the dictionary did not open on 愛知県"
key s                                            # kana key ﾄ
wait_for "ﾄｳｷｮｳﾄ" || fail "the kana key did not find 東京都"
key Tab                                          # the municipalities
wait_for "市・郡別  ﾁﾖﾀﾞｸ" || fail "千代田区 was not said"
key Tab                                          # the districts: the rest of the ward first
wait_for "地区別 100-0000" || fail "the districts were not entered"
key Down
wait_for "100-0001 ﾁﾖﾀﾞ" || fail "Down did not read 千代田"
key Tab                                          # the edit
wait_for "郵便番号と住所 100-0001  千代田" || fail "the edit did not say the district"
key Tab Tab Tab                                  # 郵便番号のみ, 住所のみ, 郵便番号と住所
key Return
wait_for "100-0001 住所 東京都千代田区千代田" || fail "the form did not take postcode and address"

# ---- close without registering ---------------------------------------------------------
key Escape                                       # "破棄しますか"
key Return                                       # はい
key Escape                                       # the data table closes
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
echo "walkthrough: the address was looked up by keys alone"
exit 0
