#!/usr/bin/env bash
# Walk-through of the setup window by keys alone: over an installed program
# folder it offers only the removal, says so, says each control Tab reaches,
# asks before it acts, removes the programs and keeps the data folder.
#
# Usage: setup_removal.sh BUILD_DIR

here=$(cd "$(dirname "$0")" && pwd)
expected=/dev/null
source "$here/lib.sh"

"$build_dir/quenlarinst" --local --root "$root" >"$work/install.log" 2>&1 \
    || { echo "walkthrough: installation failed"; cat "$work/install.log"; exit 1; }
cp "$build_dir/quenlardesk" "$root/quenlardesk/quenlardesk"
: >"$log"
: >"$focus_log"
export QUENLAR_SPEECH_LOG="$log" QUENLAR_FOCUS_LOG="$focus_log"
"$build_dir/quenlarinst" --root "$root" >"$work/desk.log" 2>&1 &
desk=$!
pids+=($desk)

wait_for 'セットアップ。' || fail "the setup window did not speak"
grep -q 'をこのコンピュータから削除します' "$log" || fail "the removal was not described"
settle "$(lines)"
strict_walk
# The data folder kept is named by its path, as it stands.
mapfile -t path_words < <(grep -oP '[A-Za-z]+' <<<"$root/quenlardesk/trevixdata")
allow_words "${path_words[@]}"
key Tab shift+Tab Up Tab
key Return
wait_for 'のアンインストールしますか。' || fail "the removal was not asked"
key Return
wait_for 'アンインストールが完了しました' || fail "the removal did not say it was done"
key_quiet Return                    # the setup ends after its one action
for _ in $(seq 100); do kill -0 "$desk" 2>/dev/null || break; sleep 0.05; done
kill -0 "$desk" 2>/dev/null && fail "the setup did not end after its one action"
[ -e "$root/quenlardesk/quenlardesk" ] && fail "the program is still there"
[ -e "$root/quenlardesk/trevixkihon.dat" ] && fail "the definition file is still there"
[ -d "$root/quenlardesk/trevixdata" ] || fail "the data folder was removed"
strict_report
echo "walkthrough: the setup window removed the installation and kept the data"
