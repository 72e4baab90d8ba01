#!/usr/bin/env bash
# The layer check: includes run down the floors only, no two folders include
# each other, and no file that builds widgets holds SQL.
#
#   tools/check-layers.sh [SOURCE_ROOT]
#
# Floors, from the ground up: platform/; inside core/ helpers, speech, data,
# widgets, dialogs, then shell, admin and listwindows side by side; printing/;
# the features (records, appointments, accounts, setup), which never include
# each other; app/, bench/ and tools/ on top. A file may include its own
# floor (its own feature, for a feature) and the floors below it. Prints
# every offence as file:line and exits 1 when there is one.
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

source_dirs=(platform core printing records appointments accounts setup app bench tools)
present=()
for d in "${source_dirs[@]}"; do [ -d "$d" ] && present+=("$d"); done
mapfile -t files < <(find "${present[@]}" -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
[ ${#files[@]} -gt 0 ] || { echo "check-layers: no sources under $root" >&2; exit 2; }

status=0

# ---- floors and folder pairs -------------------------------------------------
# Input lines: file<TAB>line<TAB>included path.
if ! grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "${files[@]}" \
    | sed -E 's/^([^:]+):([0-9]+):.*"([^"]+)".*/\1\t\2\t\3/' \
    | awk -F'\t' '
function dir(p,   i) { i = match(p, /\/[^\/]*$/); return i ? substr(p, 1, i - 1) : "." }
function top(p,   a) { split(p, a, "/"); return a[1] }
function floor_of(d,   t, a) {
    t = top(d)
    if (t == "platform") return 0
    if (t == "core") {
        split(d, a, "/")
        if (a[2] == "helpers") return 1
        if (a[2] == "speech") return 2
        if (a[2] == "data") return 3
        if (a[2] == "widgets") return 4
        if (a[2] == "dialogs") return 5
        if (a[2] == "shell" || a[2] == "admin" || a[2] == "listwindows") return 6
        return -1
    }
    if (t == "printing") return 7
    if (t == "records" || t == "appointments" || t == "accounts" || t == "setup") return 8
    if (t == "app" || t == "bench" || t == "tools") return 9
    return -1
}
{
    file = $1; line = $2; target = $3
    if (index(target, "/") == 0) next          # a file of its own folder
    from = dir(file); to = dir(target)
    if (from == to) next
    ff = floor_of(from); ft = floor_of(to)
    if (ff < 0 || ft < 0) next                 # not ours (tests, support, Qt)
    where = file ":" line ": includes " target
    if (ft > ff) {
        print where " (" from " is below " to ")"; bad = 1
    } else if (ft == ff && ff == 6 && top(from) == "core") {
        print where " (" from " and " to " stand side by side)"; bad = 1
    } else if (ft == ff && ff == 8 && top(from) != top(to)) {
        print where " (across features: " top(from) " to " top(to) ")"; bad = 1
    }
    key = from SUBSEP to
    if (!(key in first)) first[key] = file ":" line
}
END {
    for (key in first) {
        split(key, p, SUBSEP)
        back = p[2] SUBSEP p[1]
        if (p[1] < p[2] && (back in first)) {
            print first[key] ": " p[1] " includes " p[2] ", and " first[back] ": " p[2] " includes " p[1] " (both ways)"
            bad = 1
        }
    }
    exit bad
}'; then
    status=1
fi

# ---- SQL in files that build widgets -----------------------------------------
# A widget header: one of Qt Widgets or Print Support, or a *Window.h of ours.
# bench/ and tools/ are harnesses, not the program: their SQL is left alone.
widget_names=
for d in /usr/include/*/qt6/QtWidgets /usr/include/qt6/QtWidgets \
         /usr/include/*/qt6/QtPrintSupport /usr/include/qt6/QtPrintSupport; do
    [ -d "$d" ] || continue
    names=$(cd "$d" && ls | grep -E '^Q[A-Za-z]+$' | paste -sd'|' -)
    widget_names=${widget_names:+$widget_names|}$names
done
# Without a Qt installation at hand, the usual ones.
: "${widget_names:=QtWidgets|QApplication|QWidget|QDialog|QMainWindow|QTableView|QTableWidget|QListWidget|QLineEdit|QPlainTextEdit|QTextEdit|QComboBox|QPushButton|QLabel|QCheckBox|QMenu|QMenuBar|QMessageBox|QFileDialog|QScrollArea|QHeaderView|QAbstractScrollArea|QStyledItemDelegate|QPrinter|QPrintDialog}"
widget_include="^[[:space:]]*#[[:space:]]*include[[:space:]]*(<(Qt(Widgets|PrintSupport)/)?($widget_names)>|\"[^\"]*Window\\.h\")"
sql_text='"[^"]*\b(SELECT|INSERT INTO|DELETE FROM|UPDATE [A-Za-z0-9_]+ SET|CREATE (UNIQUE )?(TABLE|INDEX)|ALTER TABLE|DROP (TABLE|INDEX))\b|\bQSqlQuery\b'

mapfile -t widget_files < <(grep -lE "$widget_include" "${files[@]}" | grep -vE '^(bench|tools)/' || true)
mapfile -t sql_files < <(grep -lE "$sql_text" "${files[@]}" || true)
declare -A holds_sql=()
for f in "${sql_files[@]}"; do holds_sql[$f]=1; done

for f in "${widget_files[@]}"; do
    [ -n "${holds_sql[$f]:-}" ] || continue
    line=$(grep -nE "$sql_text" "$f" | head -1 | cut -d: -f1)
    echo "$f:$line: SQL in a file that builds widgets (move it to a Queries file or core/data)"
    status=1
done

[ $status -eq 0 ] && echo "layers: every include runs down; no folders include each other; no SQL in widget files"
exit $status
