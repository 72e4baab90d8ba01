#!/usr/bin/env bash
# The library declarations against small trees of their own: configuring
# succeeds when every include stays within what a library links and every
# unit is where its list puts it, and fails, naming the file and the header
# or the list to change, when not.
#
#   tests/cmake/library_check.sh SOURCE_ROOT WORK_FOLDER
set -euo pipefail
root=$1
work=$2
rm -rf "$work"
mkdir -p "$work"

failures=0

# make_tree NAME HIGH_INCLUDE HIGH_DECLARATIONS [LOW_DECLARATIONS]: low/
# holds a unit without widgets (Texts) and one with them (Grid);
# high/Count.cpp includes HIGH_INCLUDE; high/CMakeLists.txt is
# HIGH_DECLARATIONS, low/CMakeLists.txt LOW_DECLARATIONS (by default each
# unit in its own library).
make_tree() {
    local tree=$work/$1
    mkdir -p "$tree/low" "$tree/high"
    cat > "$tree/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(fixture CXX)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Sql Network PrintSupport SerialPort)
list(APPEND CMAKE_MODULE_PATH $root/cmake)
include(QuenlarLibrary)
quenlar_scan_sources(low high)
add_subdirectory(low)
add_subdirectory(high)
CMAKE
    printf '#pragma once\nint wordCount();\n' > "$tree/low/Texts.h"
    printf '#include "low/Texts.h"\nint wordCount() { return 2; }\n' > "$tree/low/Texts.cpp"
    printf '#pragma once\n#include <QTableWidget>\nint rowCount(QTableWidget *grid);\n' > "$tree/low/Grid.h"
    printf '#include "low/Grid.h"\nint rowCount(QTableWidget *grid) { return grid->rowCount(); }\n' > "$tree/low/Grid.cpp"
    printf '%s\n' "${4:-quenlar_add_logic_library(low UNITS Texts)
quenlar_add_window_library(low_windows DEPENDS low UNITS Grid)}" > "$tree/low/CMakeLists.txt"
    printf '#include "%s"\nint count() { return 1; }\n' "$2" > "$tree/high/Count.cpp"
    printf '%s\n' "$3" > "$tree/high/CMakeLists.txt"
}

# configure NAME: configures the tree in the background (the trees are
# independent, and each spends its time finding Qt).
configure() {
    ( if cmake -S "$work/$1" -B "$work/$1/build" -G Ninja > "$work/$1.log" 2>&1; then
          echo ok > "$work/$1.result"
      else
          echo fail > "$work/$1.result"
      fi ) &
}

# expect NAME ok|fail [TEXT...]: how configuring went; a failure must name each TEXT.
expect() {
    local name=$1 want=$2
    shift 2
    local log=$work/$name.log got
    got=$(cat "$work/$name.result")
    if [ "$got" != "$want" ]; then
        echo "FAIL $name: configuring gave $got, expected $want"; sed 's/^/  /' "$log"
        failures=$((failures + 1))
        return
    fi
    # The message runs over lines; the words are looked for in it as one text.
    local text named=1
    text=$(tr -s ' \n' ' ' < "$log")
    for needle in "$@"; do
        if [[ "$text" != *"$needle"* ]]; then
            echo "FAIL $name: the message does not name '$needle'"; sed 's/^/  /' "$log"
            named=0
        fi
    done
    if [ $named -eq 1 ]; then
        echo "ok $name"
    else
        failures=$((failures + 1))
    fi
}

make_tree declared low/Texts.h 'quenlar_add_logic_library(high DEPENDS low UNITS Count)'
configure declared

make_tree undeclared low/Texts.h 'quenlar_add_logic_library(high UNITS Count)'
configure undeclared

# A library without widgets may not link one with them…
make_tree window_dependency low/Texts.h 'quenlar_add_logic_library(high DEPENDS low_windows UNITS Count)'
configure window_dependency
# … nor hold a unit that reaches them through our headers, in a folder that
# declares no window library.
make_tree no_window_library low/Grid.h 'quenlar_add_logic_library(high DEPENDS low UNITS Count)'
configure no_window_library

# With a window library the same unit goes there and configuring succeeds.
make_tree window_library low/Grid.h 'quenlar_add_logic_library(high DEPENDS low)
quenlar_add_window_library(high_windows DEPENDS high low_windows UNITS Count)'
configure window_library
# … but only with the window library it needs among what it links.
make_tree window_undeclared low/Grid.h 'quenlar_add_logic_library(high DEPENDS low)
quenlar_add_window_library(high_windows DEPENDS high UNITS Count)'
configure window_undeclared

# A unit stays in the library its list names: one that comes to need the
# widgets fails instead of moving to the window library with its test…
make_tree moved low/Texts.h 'quenlar_add_logic_library(high DEPENDS low UNITS Count)'
printf '#include "low/Texts.h"\n#include <QMessageBox>\nint wordCount() { return 2; }\n' > "$work/moved/low/Texts.cpp"
configure moved
# … and so does one listed with the windows that needs none.
make_tree needs_none low/Texts.h 'quenlar_add_logic_library(high DEPENDS low UNITS Count)' \
    'quenlar_add_logic_library(low)
quenlar_add_window_library(low_windows DEPENDS low UNITS Grid Texts)'
configure needs_none
# A file in no list, and a list naming a file that is not there.
make_tree unlisted low/Texts.h 'quenlar_add_logic_library(high DEPENDS low)'
configure unlisted
make_tree missing low/Texts.h 'quenlar_add_logic_library(high DEPENDS low UNITS Count Counter)'
configure missing
wait

expect declared ok
expect undeclared fail "high/Count.cpp includes low/Texts.h of low"
expect window_dependency fail "high links no widgets, so it cannot depend on low_windows"
expect no_window_library fail "high/Count.cpp needs Qt Widgets" "low/Grid.h -> <QTableWidget>"
expect window_library ok
expect window_undeclared fail "high/Count.cpp includes low/Grid.h of low_windows"
expect moved fail "low/Texts.cpp needs Qt Widgets (low/Texts.cpp -> <QMessageBox>), and low links none (low/CMakeLists.txt lists Texts in its UNITS)"
expect needs_none fail "low/Texts.h needs no Qt Widgets, and low/CMakeLists.txt lists Texts in the UNITS of the window library low_windows"
expect unlisted fail "high/Count.cpp is in no list: add Count to the UNITS of high in high/CMakeLists.txt"
expect missing fail "high/CMakeLists.txt lists Counter in the UNITS of high, and there is no high/Counter.h or .cpp"

[ $failures -eq 0 ] && echo "library declarations: every case as expected"
exit $((failures > 0))
