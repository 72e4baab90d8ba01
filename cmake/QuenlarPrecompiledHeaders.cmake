# Qt's headers, precompiled once for each kind of target and shared.
#
# Parsing Qt's headers is most of what compiling a unit costs (14 of the 24
# seconds of a window test); a clean build parses them some 640 times. Each
# kind of target (logic, windows, and the tests of each) shares one
# precompiled header of the Qt headers our units include most, made by a
# holder library of its own with the same Qt modules, so the same macros.
# A unit whose macros differ from its holder's is compiled without it
# (-Winvalid-pch says so), never wrongly.
#
# The headers are force-included: a unit that forgets an include of its
# own still builds here, and fails without them. Build once with
# -DQUENLAR_PRECOMPILED_HEADERS=OFF after changing includes widely.

option(QUENLAR_PRECOMPILED_HEADERS "Share precompiled Qt headers between targets" ON)

set(QUENLAR_PCH_LOGIC
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QHash> <QList>
  <QObject> <QPointer> <QProcess> <QRegularExpression> <QScopeGuard> <QSet> <QSqlQuery> <QSqlRecord>
  <QStandardPaths> <QString> <QStringList> <QTemporaryDir> <QTextStream> <QThread> <QTimer> <QVariant>
  <QVariantList> <QKeyEvent>)
set(QUENLAR_PCH_WINDOWS
  <QAbstractItemView> <QAction> <QApplication> <QCheckBox> <QClipboard> <QCloseEvent> <QComboBox> <QDialog>
  <QFocusEvent> <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QMenuBar>
  <QPainter> <QPlainTextEdit> <QPushButton> <QScrollArea> <QTableWidget> <QVBoxLayout> <QWidget>)

# Gives target the precompiled headers of its kind (LOGIC or WINDOWS; TEST
# for the tests and their support, which link Qt Test). A TEST holder is
# made in the folder of the first target that asks, so that Qt Test's
# folder macros are the tests' own.
function(quenlar_share_qt_headers target kind)
  cmake_parse_arguments(arg "TEST" "" "" ${ARGN})
  if(NOT QUENLAR_PRECOMPILED_HEADERS)
    return()
  endif()
  string(TOLOWER "quenlar_pch_${kind}" holder)
  set(headers ${QUENLAR_PCH_LOGIC})
  set(modules ${QUENLAR_LOGIC_QT})
  if(TARGET Qt6::DBus)
    list(APPEND modules Qt6::DBus)
  endif()
  if(kind STREQUAL "WINDOWS")
    list(APPEND headers ${QUENLAR_PCH_WINDOWS})
    list(APPEND modules ${QUENLAR_WINDOW_QT})
  endif()
  if(arg_TEST)
    string(APPEND holder "_test")
    list(APPEND headers <QtTest>)
    list(APPEND modules Qt6::Test)
  endif()
  if(NOT TARGET ${holder})
    set(source ${CMAKE_BINARY_DIR}/${holder}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Holds the precompiled headers other targets share.\n")
    add_library(${holder} STATIC ${source})
    target_link_libraries(${holder} PRIVATE ${modules})
    target_precompile_headers(${holder} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${holder})
endfunction()
