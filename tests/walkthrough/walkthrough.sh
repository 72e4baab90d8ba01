#!/usr/bin/env bash
# Walk-through of the real program by keys, as an operator who works by ear:
# a fresh local installation in a temporary root, quenlardesk under Xvfb with
# openbox, driven by xdotool (start, every main-window menu and sub-menu, the
# input dialog with a bad folder, the start-up password set and removed, F1
# help read line by line, close). The speech trace, times stripped, must
# equal the expected trace kept beside this script.
#
# Usage: walkthrough.sh BUILD_DIR [--record]   (--record rewrites the expected trace)

here=$(cd "$(dirname "$0")" && pwd)
expected="$here/expected_speech.txt"
source "$here/lib.sh"
start_desk

# ---- start ------------------------------------------------------------------
wait_for "メイン画面" || fail "the main window never spoke"
settle 0
# The window titles of the definitions reach the buttons one second after
# the activation (Timer3); the walk starts once they are there.
wait_ready || fail "the main window did not finish opening"

# ---- every menu and sub-menu ------------------------------------------------
key alt+f                                        # ファイル
key Right Down Down Down Down Down Down          # データ表
key Right Down                                   # 抽出
key Right Down Down Down                         # 集計
key Right                                        # 環境設定: 選択設定
key Right Down Left                              #   選択設定 (record kinds)
key Down Down                                    #   単語編集, 印刷設定
key Right Down Down Left                         #   印刷設定
key Down Right Down Down Left                    #   バックアップ・復元
key Down Down                                    #   起動パスワード設定, 拡大メモ
key Right Down Down Left                         #   拡大メモ
key Down Right Down Left                         #   データ表文字表示
key Down Right Down Left                         #   施術の領収NO表示
key Down Right Down Left                         #   抽出・データ入力拡大
key Down Right Down Left                         #   曜日
key Down Down                                    #   入力文字読み上げ, 表の名前変更
key Right Down Down Down Down Left               #   表の名前変更
key Right                                        # 使用者
key Down Right Down Down Left                    #   バージョンアップ用設定と実行
key Down Down Down                               #   使用者情報, ヘルプ
key Right                                        # 設定
key Escape Escape

# ---- the input dialog with a bad folder -------------------------------------
key alt+f Left Left Down Right Down Return       # 使用者 > … > 共有フォルダを直接入力
type_text "/none"
key Return                                       # "フォルダがありません。" comes up
key Return                                       # OK: the box and the dialog close

# ---- start-up password set, then removed ------------------------------------
key alt+m Down Down Down Down Return             # 起動パスワード設定
type_quiet "abc"
key Return                                       # "新規パスワードを設定しますか"
key Return                                       # はい
key alt+m Down Down Down Down Return
type_quiet "abc"
key Return                                       # verified: the new-password field
key Tab                                          # パスワードの解除
key Return                                       # "パスワードを解除しますか"
key Return                                       # はい

# ---- F1 help read line by line ----------------------------------------------
key_awaiting "大目次" F1                          # the help says where it opened, however late it comes up
key Right Return                                 # the text of the first small heading
key Down Down Down Up End Home ctrl+End ctrl+Home
key Escape Escape

# ---- close ------------------------------------------------------------------
key alt+f Return
for _ in $(seq 200); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the program did not end"

finish
