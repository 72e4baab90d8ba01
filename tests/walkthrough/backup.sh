#!/usr/bin/env bash
# Walk-through of a backup and a restore by keys alone: the backup window
# on a fresh installation says no folder is set, its table list says the
# table reached; the shared folder typed in; a patient added through the
# record input form; a backup made from the main window's menu; the
# patient deleted; the backup restored from the menu (a damaged file in
# the list is said to be no backup); the patient is back in the data
# table. Every step is spoken; the speech trace, times and the temporary
# folder stripped, must equal backup_speech.txt.
#
# Usage: backup.sh BUILD_DIR [--record]   (--record rewrites the expected trace)

here=$(cd "$(dirname "$0")" && pwd)
expected="$here/backup_speech.txt"
source "$here/lib.sh"
strict_walk
shared="$work/shared"
mkdir -p "$shared"
# The folder and the backup's name are said as they stand; the product name by its reading.
mapfile -t path_words < <(grep -oP '[A-Za-z]+' <<<"$shared"; grep -oP '[A-Za-z]' <<<"$shared")
allow_words "${path_words[@]}" a b ab bkp
# The backup windows name the tables as they are stored.
allow_words user karte sejyutu yotei tel set etc mlistb hojo log hizuke t
say_as quenlar クエンラー
start_desk

wait_for "メイン画面" || fail "the main window never spoke"
settle 0
wait_ready || fail "the main window did not finish opening"

# ---- the backup window on a fresh installation ------------------------------------
key alt+m Down Down Down Right Return            # 環境設定 > バックアップ・復元 > バックアップ
wait_for "バックアップ先フォルダが設定されていません" || fail "the backup window did not say which folder is missing"
key Return                                       # OK: the table list
key Down Up                                      # the list says the table reached
key Escape

# ---- the shared folder, typed -----------------------------------------------------
key alt+f Left Left Down Right Down Return       # 使用者 > … > 共有フォルダを直接入力
type_text "$shared"
key Return                                       # "…にしました。"
key Return                                       # OK

# ---- a patient ----------------------------------------------------------------------
key alt+e Return                                 # データ表
wait_for "データ表" || fail "the data table did not open"
key F2
type_text "ヤマダ"
key Tab
type_text "山田太郎"
key Tab Tab
key F5 Return                                    # 登録: はい
key Escape                                       # the data table closes

# ---- the backup -------------------------------------------------------------------
key alt+m Down Down Down Right Return            # 環境設定 > バックアップ・復元 > バックアップ
wait_for "バックアップ元データ" || fail "the backup window did not open"
key Tab Tab                                      # the folder, the name
type_text "a.b"                                  # "." is refused aloud
key Tab                                          # leaving the name: "バックアップの名前を更新しますか"
key Return                                       # はい
key Tab Tab                                      # the comment, 実行
key Return                                       # "… フォルダにバックアップしますか。"
key Return                                       # はい
wait_for "バックアップしました" || fail "the backup was not made"
key Return                                       # OK
key Escape                                       # the window closes
ls "$shared"/ab*.bkp >/dev/null 2>&1 || fail "no backup file in the shared folder"

# ---- the patient deleted ------------------------------------------------------------
key alt+e Return
wait_for "データ表" || fail "the data table did not open again"
key F3                                           # the patient's form
key alt+f Return                                 # ファイル > 削除 (the first item a correction offers)
key Return                                       # "削除しますか": はい
key Escape

# ---- the restore --------------------------------------------------------------------
# A file that only looks like a backup, older than the real one: first in the list.
printf 'no backup\n' >"$shared/a.bkp"
touch -d '2020-01-01 00:00' "$shared/a.bkp"
key alt+m Down Down Down Right Down Down Return  # … > 手動バックアップから復元
wait_for "バックアップ先から復元する" || fail "the restore window did not open"
key Up                                           # the damaged file: said to be no backup
key Down                                         # the backup's row: its information is read
key Tab Tab Tab Tab Tab                          # 日付, ソフト名, コメント, 保存データ, 実行
key Return                                       # "データ…から復元しますか"
key Return                                       # はい
wait_for "復元が完了しました" || fail "the restore did not complete"
key Return
key Escape

# ---- the patient is back --------------------------------------------------------------
key alt+e Return
wait_for "山田太郎" || fail "the patient is not back"
key Escape

# ---- close ----------------------------------------------------------------------------
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"
# The folder and the backup's time change from run to run; so does the
# echo of the folder's name as it is typed, which is left out.
sed -i -E -e '/共有フォルダの 文字入力/,/にしました/{/ speak .$/d;/ stop$/d}' -e "s#$work#〈作業〉#g" -e 's/[0-9]{10}\.bkp/〈時刻〉.bkp/g' \
    -e 's/[0-9]{2}年[0-9]{2}月[0-9]{2}日[0-9]{2}時[0-9]{2}分/〈時刻〉/g' \
    -e 's#[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}#〈時刻〉#g' "$log"
# What the main window says as it goes away, after 終了, comes or not.
last=$(grep -n ' speak 終了$' "$log" | tail -n1 | cut -d: -f1)
[ -n "$last" ] && sed -i "$((last + 1)),\$d" "$log"
finish
