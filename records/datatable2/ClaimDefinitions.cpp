/*
 * Fetches a claim definition file over https from a web folder, checks it and writes it into the
 * settings rows; it also deletes the definition and fetches a definition's explanation. load and
 * explanation share fetchText, which builds each address from m_folderUrl and the percent-encoded
 * file name, calls the injected m_fetch, and records in m_cancelled whether that fetch was
 * cancelled. Callers read m_cancelled right after the call. load checks every block and kind
 * before any write, then writes the definition row, the basic row and one print-settings row per
 * kind inside one runInTransaction call. remove reads the kind list from the stored memo3 before
 * deleting the row, then deletes the kinds' pictures.
 */
#include "records/datatable2/ClaimDefinitions.h"

#include "core/data/DataModule.h"
#include "core/data/SettingsRows.h"
#include "core/data/StartupRecord.h"
#include "core/helpers/Files.h"
#include "core/helpers/ParamText.h"
#include "platform/SystemSettings.h"
#include "platform/TextCodec.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DbSession.h"

#include <QFileInfo>

namespace quenlar {

namespace {

// "||" frames the |memo1|-style blocks of a definition text; "<>" frames the per-kind blocks
// inside memo1.
const QString kBars = QStringLiteral("||");
const QString kAngles = QStringLiteral("<>");
// This is the default of the "claimdefinitionsfolder" system setting.
const QString kDefaultFolder = QStringLiteral("/public_html/quenlar.jp/");

QString loadFailed(const QString &name, const QString &why)
{
    return QStringLiteral("定義 ") + name + QStringLiteral("を読み込めませんでした。") + why;
}

// A kind's picture is image/<kind>.jpg under the program folder; remove deletes this file.
QString pictureFile(const QString &programFolder, const QString &kind)
{
    return programFolder + QStringLiteral("/image/") + kind + QStringLiteral(".jpg");
}

} // namespace

ClaimDefinitions::ClaimDefinitions(DbSession &session, const QString &programFolder, const QString &folderUrl,
                                   Fetch fetch)
    : m_session(session)
    , m_programFolder(programFolder)
    , m_folderUrl(folderUrl)
    , m_fetch(std::move(fetch))
{
}

ClaimDefinitions ClaimDefinitions::current(DbSession &session, const DBSeti_r &startup, HttpCancel *cancel)
{
    // The lambda keeps the cancel pointer by value, so the pointer must stay valid for as long as
    // this object fetches.
    return ClaimDefinitions(session, startup.programFolder, currentFolderUrl(startup), [cancel](const QUrl &url) {
        return AppContext::instance().http().get(url, HttpTimeoutMs, HttpMaxBytes, cancel);
    });
}

QString ClaimDefinitions::folderUrlFor(const QString &folder)
{
    QString url = PublicPathToUrl(folder);
    if (url.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive))
        url = QStringLiteral("https://") + url.mid(7);
    // The slash is added only when missing, so a folder given with or without one yields a single
    // separator.
    if (!url.endsWith(u'/'))
        url += u'/';
    return url + QStringLiteral("dtahyo2teigi/");
}

QString ClaimDefinitions::currentFolderUrl(const DBSeti_r &startup)
{
    const QString folder = startup.definitionsWebFolder.isEmpty()
        ? SystemSetting(QStringLiteral("claimdefinitionsfolder"), kDefaultFolder)
        : startup.definitionsWebFolder;
    return folderUrlFor(folder);
}

QStringList ClaimDefinitions::definitionNames()
{
    QStringList names;
    const QString list = SystemSetting(QStringLiteral("claimdefinitions"), QString());
    // Items are numbered from 1. Names that fail isBareName are dropped without notice.
    for (int i = 1; i <= CountCommaItems(list); ++i) {
        const QString name = GetCommaItem(list, i);
        if (isBareName(name))
            names << name;
    }
    return names;
}

QString ClaimDefinitions::noneCaption()
{
    return QStringLiteral("読み込める定義がありません");
}

QString ClaimDefinitions::noneMessage()
{
    return QStringLiteral("読み込める請求定義が登録されていません。\r\n"
                          "請求定義の名前をこのコンピュータのシステム設定（ルートフォルダの設定ファイル）に登録し、"
                          "データ表2を開き直すと、ここから読み込めます。");
}

QString ClaimDefinitions::loadQuestion(const QString &name)
{
    return QStringLiteral("定義 ") + name + QStringLiteral("を読み込みますか");
}

QString ClaimDefinitions::removeQuestion()
{
    return QStringLiteral("定義を削除しますか\r\n削除後はデータ表に戻ります。");
}

bool ClaimDefinitions::isBareName(const QString &name)
{
    // ".." is refused anywhere in the name, so "a..b" fails too. CR and LF are refused as well.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QStringLiteral(".."))
        && !name.contains(u'\r') && !name.contains(u'\n');
}

bool ClaimDefinitions::isLoaded()
{
    // Returns true whenever the definition row exists under the settings key, whatever it holds.
    return SettingsRows(m_session).hasRow(claimtext::SettingsKey, claimtext::DefinitionRow);
}

QString ClaimDefinitions::fetchText(const QString &fileName, QString *why)
{
    // Percent-encoding keeps "/", "?", "#" or spaces in the name from changing the path or adding
    // a query. StrictMode leaves a malformed address invalid instead of repairing it.
    const QUrl url(m_folderUrl + QString::fromLatin1(QUrl::toPercentEncoding(fileName)), QUrl::StrictMode);
    // The scheme is checked on the final address, so a folder configured without https fails
    // before any fetch. why must not be null.
    if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0) {
        *why = QStringLiteral("取得先が https のアドレスではありません。");
        return QString();
    }
    const HttpResponse response = m_fetch(url);
    // This is overwritten on every fetch, so it reflects only this call.
    m_cancelled = response.cancelled;
    if (!response.ok) {
        // The client's own text (often English) is not for the operator.
        *why = QStringLiteral("サーバーから取得できませんでした。");
        return QString();
    }
    // Only status 200 counts. Any other status, including other 2xx codes, is reported with its
    // number.
    if (response.status != 200) {
        *why = QStringLiteral("サーバーの応答が %1 でした。").arg(response.status);
        return QString();
    }
    return decodeSystemText(response.body);
}

ClaimResult ClaimDefinitions::load(const QString &name)
{
    // The name is checked before the fetch, so a refused name never becomes part of an address.
    if (!isBareName(name))
        return {false, loadFailed(name, QStringLiteral("定義名が正しくありません。"))};
    QString why;
    const QString text = fetchText(name, &why);
    // Cancellation is checked before why, so a cancelled fetch reports the cancellation and not a
    // failure.
    if (m_cancelled)
        return {false, QStringLiteral("定義 ") + name + QStringLiteral("の読み込みを取り消しました。")};
    if (!why.isEmpty())
        return {false, loadFailed(name, why)};

    const QString memo1 = GetSectionBlock(text, QStringLiteral("memo1"), kBars);
    const QString memo2 = GetSectionBlock(text, QStringLiteral("memo2"), kBars);
    const QString memo3 = GetSectionBlock(text, QStringLiteral("memo3"), kBars);
    if (memo1.isEmpty() || memo2.isEmpty() || memo3.isEmpty())
        return {false, loadFailed(name, QStringLiteral("定義の内容がありません。"))};
    // Each block ends at its |END|: a text cut short on the way stores nothing.
    for (const QString &block : {QStringLiteral("memo1"), QStringLiteral("memo2"), QStringLiteral("memo3")}) {
        // A block that is present but not closed means the text was cut short.
        if (SectionBlockStateOf(text, block, kBars) != SectionBlockState::Closed)
            return {false, loadFailed(name, QStringLiteral("定義が途中で切れています。"))};
    }
    const QString kindList = GetSectionValue(text, QStringLiteral("定義"), QStringLiteral("種別"));
    const QString shortList = GetSectionValue(text, QStringLiteral("定義"), QStringLiteral("省略名"));
    // The kind count drives the loop, and short names are taken at the same positions. If the 省略名
    // list is shorter, the later kinds get an empty short name and the load is refused.
    const int count = CountCommaItems(kindList);
    if (count == 0)
        return {false, loadFailed(name, QStringLiteral("帳票の種別がありません。"))};
    QStringList kinds, shorts;
    // Every kind is checked before any write, so a bad third kind leaves the database untouched.
    for (int i = 1; i <= count; ++i) {
        const QString kind = GetCommaItem(kindList, i);
        const QString shortName = GetCommaItem(shortList, i);
        // The kind names a picture file; the short name a menu item and the row.
        if (!isBareName(kind))
            return {false, loadFailed(name, QStringLiteral("種別名 ") + kind + QStringLiteral(" は使えません。"))};
        if (shortName.isEmpty())
            return {false, loadFailed(name, QStringLiteral("種別 ") + kind + QStringLiteral(" の省略名がありません。"))};
        kinds << kind;
        shorts << shortName;
    }

    ForceFolder(m_programFolder + QStringLiteral("/image"));
    SettingsRows rows(m_session);
    try {
        m_session.runInTransaction([&] {
            // The definition row stores memo2 and memo3 whole, with both flags set. memo1 is not
            // stored here; it is split per kind below.
            rows.upsert(claimtext::SettingsKey, claimtext::DefinitionRow,
                        {QStringLiteral("s1"), QStringLiteral("chk"), QStringLiteral("chk1"), QStringLiteral("memo2"),
                         QStringLiteral("memo3")},
                        {QStringLiteral("印刷定義や表定義やグリッドサイズ"), true, true, memo2, memo3});
            // The basic row is inserted only when missing, so loading again keeps the basic
            // information already entered.
            rows.insertIfMissing(claimtext::SettingsKey, claimtext::BasicRow, {QStringLiteral("s1")},
                                 {QStringLiteral("ロック、日付、基本情報登録")});
            for (int i = 0; i < kinds.size(); ++i) {
                // Each kind's row is matched on the kind, so a reload updates it instead of adding
                // another. s1 takes the short name and memo1 the kind's <kind> block.
                rows.upsertBySecond(settingkey::PrintSettings, claimtext::PrintKind, kinds.at(i),
                                    {QStringLiteral("s1"), QStringLiteral("chk"), QStringLiteral("chk1"),
                                     QStringLiteral("memo1")},
                                    {shorts.at(i), true, true, GetSectionBlock(memo1, kinds.at(i), kAngles)});
            }
        });
    } catch (const DatabaseError &e) {
        // A DatabaseError from any of these writes ends the load with a failure message, worded
        // through operatorDatabaseMessage.
        return {false, loadFailed(name, operatorDatabaseMessage(e.message()))};
    }
    return {true, QStringLiteral("定義 ") + name + QStringLiteral("を読み込みました。")};
}

ClaimResult ClaimDefinitions::remove()
{
    SettingsRows rows(m_session);
    // The kinds are read before the row is removed, since their list lives in that row's memo3.
    const QString memo = rows.textOf(claimtext::SettingsKey, claimtext::DefinitionRow, QStringLiteral("memo3"));
    const QString kindList = GetSectionValue(memo, QStringLiteral("定義"), QStringLiteral("種別"));
    try {
        // If the removal throws, no picture is touched.
        rows.removeRows(claimtext::SettingsKey, claimtext::DefinitionRow);
    } catch (const DatabaseError &e) {
        return {false, QStringLiteral("定義を削除できませんでした。") + operatorDatabaseMessage(e.message())};
    }
    for (int i = 1; i <= CountCommaItems(kindList); ++i) {
        const QString kind = GetCommaItem(kindList, i);
        // Skipping names that fail isBareName means no path outside the image folder is built.
        if (!isBareName(kind))
            continue;
        const QString file = pictureFile(m_programFolder, kind);
        // Only existing pictures are deleted; a missing one is not a failure.
        if (QFileInfo::exists(file))
            DeleteFiles(file, m_programFolder);
    }
    return {true, QStringLiteral("定義を削除しました。")};
}

ClaimResult ClaimDefinitions::explanation(const QString &definitionName)
{
    const QString failed = QStringLiteral("説明を取得できませんでした。");
    if (!isBareName(definitionName))
        return {false, failed};
    QString why;
    const QString text = fetchText(definitionName + QStringLiteral(".txt"), &why);
    if (m_cancelled)
        return {false, QStringLiteral("説明の取得を取り消しました。")};
    if (!why.isEmpty())
        return {false, failed + why};
    // An absent or empty |説明| block counts as a failure. On success the block itself is the
    // message.
    const QString block = GetSectionBlock(text, QStringLiteral("説明"), kBars);
    if (block.isEmpty())
        return {false, failed + QStringLiteral("説明がありません。")};
    return {true, block};
}

} // namespace quenlar
