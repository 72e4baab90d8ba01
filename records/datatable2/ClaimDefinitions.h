#pragma once
// Claim definitions of data table 2: loading one from the definitions web
// folder, deleting it, and fetching its explanation. No widgets: the data
// table 2 window asks its questions, then calls
//
//   ClaimDefinitions defs = ClaimDefinitions::current(session, startup);
//   ClaimResult r = defs.load(name);      // menu Tag 8, item = a definition name
//   ClaimResult r = defs.remove();        // menu Tag 8, item "削除"
//   ClaimResult r = defs.explanation(n);  // Tag 120: r.message is the text
//
// and shows r.message (caption "確認"), re-reading its definitions after a
// load or delete that succeeded. A definition file is a text with the blocks
// |memo1| (print definitions, one <kind> block each), |memo2| (field
// definitions), |memo3| (parameter text) and a [定義] section whose 種別 and
// 省略名 list the claim-form kinds and their short names. A load that does
// not get status 200, those blocks and at least one kind changes nothing.

#include "platform/AppContext.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace quenlar {

class DbSession;
struct DBSeti_r;

struct ClaimResult {
    bool ok = false;
    QString message;   // what to show and say; the explanation text itself when ok
};

namespace claimtext {
inline const QString SettingsKey = QStringLiteral("データ表2");
inline const QString DefinitionRow = QStringLiteral("定義");
inline const QString BasicRow = QStringLiteral("基本情報");
inline const QString PrintKind = QStringLiteral("データ表2");  // s of the claim forms' 印刷設定 rows
inline const QString DeleteItem = QStringLiteral("削除");
} // namespace claimtext

class ClaimDefinitions
{
public:
    using Fetch = std::function<HttpResponse(const QUrl &url)>;

    // folderUrl: the web folder the definition files lie in (ends with "/");
    // programFolder: where the "image" folder of the claim-form pictures is.
    ClaimDefinitions(DbSession &session, const QString &programFolder, const QString &folderUrl, Fetch fetch);
    // On that database, the start-up record's program and web folders and
    // the run's HTTP client; cancel, when given, ends a fetch it waits for.
    static ClaimDefinitions current(DbSession &session, const DBSeti_r &startup, HttpCancel *cancel = nullptr);

    // The web folder of the definitions: the start-up record's folder when
    // filled, else the system setting "claimdefinitionsfolder"; a
    // "/public_html/host/…" path becomes "https://host/…", then
    // "dtahyo2teigi/" is appended. Plain http is raised to https.
    static QString folderUrlFor(const QString &folder);
    static QString currentFolderUrl(const DBSeti_r &startup);
    // The names offered for loading: the system setting "claimdefinitions",
    // a comma list (empty: nothing to load).
    static QStringList definitionNames();
    // The item 定義読込 shows when no name is offered, and what it tells.
    static QString noneCaption();
    static QString noneMessage();

    // The questions the window asks first.
    static QString loadQuestion(const QString &name);
    static QString removeQuestion();

    // True when a definition is loaded (the window is in claim mode).
    bool isLoaded();
    // A fetch cancelled changes nothing and says so.
    ClaimResult load(const QString &name);
    // Deletes the definition row and the kinds' pictures; the print
    // definitions of the kinds and the basic information stay.
    ClaimResult remove();
    // The |説明| block of the definition's ".txt" file.
    ClaimResult explanation(const QString &definitionName);

    // A name used as a file name or the last part of an address: not
    // empty, no "/", "\" or "..".
    static bool isBareName(const QString &name);

private:
    // The text of a file of the web folder; empty with *why set on failure
    // (and m_cancelled when the fetch was cancelled).
    QString fetchText(const QString &fileName, QString *why);

    DbSession &m_session;
    QString m_programFolder;
    QString m_folderUrl;
    Fetch m_fetch;
    bool m_cancelled = false;
};

} // namespace quenlar
