// The setup's flow without a server: which offer it makes and what its
// button runs, the removal guard and what a removal keeps, the media
// archives it refuses, the shortcuts it writes and the service list.
#include "core/data/DefinitionFileCipher.h"
#include "core/shell/ProgramStart.h"
#include "platform/DesktopShortcuts.h"
#include "platform/Paths.h"
#include "platform/ServiceList.h"
#include "setup/LocalInstallation.h"
#include "setup/SetupFlow.h"
#include "setup/SetupWindow.h"
#include "support/FakeServices.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <archive.h>
#include <archive_entry.h>

using namespace quenlar;

namespace {

// Returns a fixed list of service names and counts how often it is asked, so a test can check how
// many times the setup window reads the service list.
class FakeServiceLister final : public ServiceLister {
public:
    // The names are taken by value and moved in, so a braced list of literals can be passed
    // directly.
    explicit FakeServiceLister(QStringList names) : m_names(std::move(names)) {}
    QStringList serviceNames() override
    {
        // The count rises on every call, before the names are returned, so a call that returns an
        // empty list is still counted.
        ++asked;
        return m_names;
    }
    // Public so tests can read the count directly; windowShowsTheOfferWithoutAsking expects
    // exactly 1 after one window has been shown.
    int asked = 0;

private:
    QStringList m_names;
};

// One entry for writeRawTarGz: name is the path stored in the archive as given, including "../" or
// a leading "/", and data is a regular file's contents.
struct MediaEntry {
    QByteArray name;
    QByteArray data;
    // When this is non-empty the entry is written as a symbolic link, and data is neither sized
    // nor written.
    QByteArray symlink; // a link's target
};

// A gzip tar written entry by entry, so a test can put in what our own writer never would.
bool writeRawTarGz(const QString &path, const QList<MediaEntry> &entries)
{
    // Builds a gzip-compressed pax archive, so entries with names the setup's own writer would
    // never produce can still be stored.
    archive *a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK)
        return false;
    for (const MediaEntry &entry : entries) {
        archive_entry *e = archive_entry_new();
        archive_entry_set_pathname(e, entry.name.constData());
        // Every entry gets mode 0644, links included; only the file type and size differ between
        // the two kinds.
        archive_entry_set_perm(e, 0644);
        // A non-empty symlink target selects a link entry; otherwise the entry is a regular file
        // whose size is taken from data.
        if (!entry.symlink.isEmpty()) {
            archive_entry_set_filetype(e, AE_IFLNK);
            archive_entry_set_symlink(e, entry.symlink.constData());
        } else {
            archive_entry_set_filetype(e, AE_IFREG);
            // The size must be in the header before it is written, because the data written next
            // has to match it.
            archive_entry_set_size(e, entry.data.size());
        }
        // libarchive needs the header first, then the entry's data, so this order is kept for each
        // entry.
        archive_write_header(a, e);
        if (entry.symlink.isEmpty())
            archive_write_data(a, entry.data.constData(), size_t(entry.data.size()));
        // The entry object is freed on every pass, after its header and data have been written.
        archive_entry_free(e);
    }
    // Closing finishes the gzip stream so the archive on disk is complete; freeing then releases
    // the writer.
    archive_write_close(a);
    archive_write_free(a);
    return true;
}

// Writes bytes (one "x" by default) to path, creating any missing parent folders first. Because
// QVERIFY inside a helper only returns from the helper, a failed open records the failure and the
// calling test continues.
void touch(const QString &path, const QByteArray &bytes = "x")
{
    // Makes names with subfolders, such as "wave/chime.wav" or "trevixdata/set_t.db", work without
    // setting up their folders first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives an empty string when the file cannot be opened, so a missing file fails comparisons
// against expected contents such as "RIFF" or "help".
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every entry below folder, with what each file holds.
QStringList treeOf(const QString &folder)
{
    // Produces a sorted snapshot of everything under folder, hidden and system entries included.
    // Each entry becomes its relative path, a space, and the hex of its contents. For example,
    // wave/chime.wav holding "RIFF" becomes "wave/chime.wav 52494646". Tests compare two snapshots
    // to prove that a refused action changed nothing.
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Anything that is not a readable file, a folder for instance, is recorded as the hex of
        // "dir". A new empty folder still changes the snapshot this way.
        const QByteArray bytes = it.fileInfo().isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : "dir";
        entries << QDir(folder).relativeFilePath(path) + u' ' + QString::fromLatin1(bytes.toHex());
    }
    // Sorting removes any dependence on the order in which the iterator visits entries, so two
    // snapshots of the same tree compare equal.
    entries.sort();
    return entries;
}

} // namespace

// Registers MediaEntry with Qt's meta-type system, which QTest::addColumn needs before
// QList<MediaEntry> can be a data column in mediaArchives_data.
Q_DECLARE_METATYPE(MediaEntry)

class TestSetupFlow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // init and cleanup run around each test function and each data row, so every row starts with
    // an empty root.
    void init();
    void cleanup();
    void offers_data();
    void offers();
    void windowShowsTheOfferWithoutAsking_data();
    void windowShowsTheOfferWithoutAsking();
    void buttonAsksThenRunsTheOffer_data();
    void buttonAsksThenRunsTheOffer();
    void localOfferPutsTheProgramInPlace_data();
    void localOfferPutsTheProgramInPlace();
    void inputDialogAnswersOnlyWithAText();
    void installationKeepsItsMode_data();
    void installationKeepsItsMode();
    void removalGuard_data();
    void removalGuard();
    void removalKeepsDataWaveAndImageOnly();
    void removalThroughALinkLeavesItsTarget();
    void mediaArchives_data();
    void mediaArchives();
    void shortcutsAddedAndRemoved();
    void execLineQuotesWhatTheShellWouldSplit_data();
    void execLineQuotesWhatTheShellWouldSplit();
    void systemctlListing();

private:
    // Recreated for every test and every row, and removed afterwards, so files written by one row
    // never reach the next.
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestSetupFlow::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    // The environment variable is set before the test body runs, so every call the test makes
    // reads this row's temporary path.
    qputenv("QUENLAR_ROOT", m_root->path().toUtf8());
}

void TestSetupFlow::cleanup()
{
    // The variable is cleared before the directory is deleted, so it never names a folder that no
    // longer exists.
    qunsetenv("QUENLAR_ROOT");
    m_root.reset();
}

// For installed rows, chooseOffer alone decides the offer. For the other rows, choice stands for
// the user's answer and is used only when chooseOffer gives kOfferNone. Both "3" and no answer at
// all end with offer 0, the action None and an empty caption.
void TestSetupFlow::offers_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("edition");
    QTest::addColumn<bool>("serverPresent");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("offer");
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("caption");
    // The three install rows share one caption; only the removal row gets a different caption.
    const QString install = QStringLiteral("quenlarのインストール");
    // An installation is only ever removed, whatever the edition.
    QTest::newRow("installed") << true << QStringLiteral("サーバー版") << true << QString() << 99
                               << int(SetupAction::Remove) << QStringLiteral("quenlarのアンインストール");
    // Even with a server present, the local edition row expects offer 4 and the InstallLocal
    // action, so the edition decides before server presence does.
    QTest::newRow("local edition") << false << QStringLiteral("ローカル版") << true << QString() << 4
                                   << int(SetupAction::InstallLocal) << install;
    // With the server edition and a server present, offer 2 is expected without any choice being
    // needed.
    QTest::newRow("server here") << false << QStringLiteral("サーバー版") << true << QString() << 2
                                 << int(SetupAction::InstallServer) << install;
    QTest::newRow("chose server") << false << QStringLiteral("サーバー版") << false << QStringLiteral("1") << 2
                                  << int(SetupAction::InstallServer) << install;
    QTest::newRow("chose client") << false << QStringLiteral("サーバー版") << false << QStringLiteral("2") << 3
                                  << int(SetupAction::InstallClient) << install;
    QTest::newRow("cancelled") << false << QStringLiteral("サーバー版") << false << QStringLiteral("3") << 0
                               << int(SetupAction::None) << QString();
    QTest::newRow("closed") << false << QStringLiteral("サーバー版") << false << QString() << 0
                            << int(SetupAction::None) << QString();
}

void TestSetupFlow::offers()
{
    QFETCH(bool, installed);
    QFETCH(QString, edition);
    QFETCH(bool, serverPresent);
    QFETCH(QString, choice);
    QFETCH(int, offer);
    QFETCH(int, action);
    QFETCH(QString, caption);
    // The three facts are passed in the order installed, edition, server present; kOfferNone here
    // means the user would have to be asked.
    int chosen = chooseOffer({installed, edition, serverPresent});
    if (chosen == kOfferNone)
        chosen = offerForChoice(choice);
    QCOMPARE(chosen, offer);
    QCOMPARE(int(actionForOffer(chosen)), action);
    // The caption is built from the program name passed here; "quenlar" appears in every expected
    // caption.
    QCOMPARE(offerCaption(chosen, QStringLiteral("quenlar")), caption);
}

void TestSetupFlow::windowShowsTheOfferWithoutAsking_data()
{
    // Each name is created as a small file in the program folder before the window opens.
    QTest::addColumn<QStringList>("programFolderNames");
    QTest::addColumn<int>("offer");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("boxesShown");
    // The lister used below names postgresql, and offer 2 is the same value that offers expects
    // when a server is present.
    QTest::newRow("fresh computer") << QStringList{} << 2 << QStringLiteral("quenlarのインストール") << true;
    // A name that merely contains the program's name is no installation.
    QTest::newRow("look-alike") << QStringList{QStringLiteral("quenlardesk.old"), QStringLiteral("trevixkihon.dat")}
                                << 2 << QStringLiteral("quenlarのインストール") << true;
    // Only the exact name counts as an installation; the look-alike row holds the same definition
    // file name and still gets the install offer.
    QTest::newRow("installed") << QStringList{QStringLiteral("quenlardesk"), QStringLiteral("trevixkihon.dat")} << 99
                               << QStringLiteral("quenlarのアンインストール") << false;
}

void TestSetupFlow::windowShowsTheOfferWithoutAsking()
{
    QFETCH(QStringList, programFolderNames);
    QFETCH(int, offer);
    QFETCH(QString, caption);
    QFETCH(bool, boxesShown);
    for (const QString &name : programFolderNames)
        touch(programFolder() + u'/' + name);
    ScopedServices services;
    services.speech(std::make_unique<test::FakeSpeech>());
    FakeServiceLister lister({QStringLiteral("cron"), QStringLiteral("postgresql")});
    // The media folder is never created in this test, so the offer comes only from the program
    // folder and the service list.
    TmainF window(readSetupMedia(m_root->filePath(QStringLiteral("media"))), lister);
    QVERIFY(window.FormShow());
    QCOMPARE(window.offer(), offer);
    QCOMPARE(window.button()->text(), caption);
    // isVisibleTo reports whether the box would show together with the window, so the check works
    // without the window being on screen.
    QCOMPARE(window.desktopBox()->isVisibleTo(&window), boxesShown);
    // Every row, the installed one included, expects the service list to be read exactly once.
    QCOMPARE(lister.asked, 1);
}

void TestSetupFlow::buttonAsksThenRunsTheOffer_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void TestSetupFlow::buttonAsksThenRunsTheOffer()
{
    QFETCH(bool, yes);
    const QString folder = programFolder();
    QDir().mkpath(folder);
    // A definition file written with the real key, together with the program file, makes the
    // folder a local installation, which leads to the removal offer.
    QVERIFY(EncryptTextToFile(LocalEditionDefinitionText(QStringLiteral("quenlar"), folder), DefinitionFileKey(),
                              folder + QStringLiteral("/trevixkihon.dat")));
    touch(folder + QStringLiteral("/quenlardesk"));
    ScopedServices services;
    services.speech(std::make_unique<test::FakeSpeech>());
    auto *dialogs = services.dialogs(std::make_unique<test::FakeDialogs>());
    // Every question the window asks gets this answer, so "no" covers declining the confirmation.
    dialogs->defaultAnswer = yes ? DialogAnswer::Yes : DialogAnswer::No;
    FakeServiceLister lister({});
    TmainF window(readSetupMedia(m_root->filePath(QStringLiteral("media"))), lister);
    QVERIFY(window.FormShow());
    QCOMPARE(window.offer(), kOfferRemoval);
    // The click runs the whole removal before returning, because the dialogs answer at once; the
    // checks below rely on that.
    window.button()->click();

    QVERIFY(!dialogs->shown.isEmpty());
    QCOMPARE(dialogs->shown.first().text, QStringLiteral("quenlarのアンインストールしますか。"));
    QVERIFY(dialogs->shown.first().isQuestion);
    // With "yes" the program file is gone; with "no" it must still exist.
    QCOMPARE(QFile::exists(folder + QStringLiteral("/quenlardesk")), !yes);
    if (yes)
        QCOMPARE(dialogs->shown.last().text, QStringLiteral("quenlarのアンインストールが完了しました。"));
    else
        QCOMPARE(dialogs->shown.size(), 1);
}

void TestSetupFlow::localOfferPutsTheProgramInPlace_data()
{
    QTest::addColumn<bool>("programOnMedia");
    QTest::newRow("program on the media") << true;
    QTest::newRow("no program on the media") << false;
}

void TestSetupFlow::localOfferPutsTheProgramInPlace()
{
    QFETCH(bool, programOnMedia);
    const QString media = m_root->filePath(QStringLiteral("media"));
    QDir().mkpath(media);
    // A local-edition definition on the media that names programFolder() as its folder.
    QVERIFY(EncryptTextToFile(LocalEditionDefinitionText(QStringLiteral("quenlar"), programFolder()),
                              DefinitionFileKey(), media + QStringLiteral("/trevixkihon.dat")));
    if (programOnMedia)
        touch(media + QStringLiteral("/quenlardesk"), "#!/bin/sh\n");
    // What a practice keeps in the program folder before any installation.
    touch(programFolder() + QStringLiteral("/wave/chime.wav"), "RIFF");
    ScopedServices services;
    services.speech(std::make_unique<test::FakeSpeech>());
    auto *dialogs = services.dialogs(std::make_unique<test::FakeDialogs>());
    dialogs->defaultAnswer = DialogAnswer::Yes;
    FakeServiceLister lister({});
    // Shortcut folders inside the root, so the before-and-after snapshots also cover any shortcut
    // a failed run might write.
    const ShortcutFolders folders{m_root->filePath(QStringLiteral("Desktop")),
                                  m_root->filePath(QStringLiteral("applications"))};
    // Opens a new window for each run and sets the shortcut folders before FormShow. It returns
    // the last dialog text, or a marker text when the local offer is not made.
    const auto runSetup = [&] {
        TmainF window(readSetupMedia(media), lister);
        window.setShortcutFolders(folders);
        if (!window.FormShow() || window.offer() != kOfferLocal)
            return QStringLiteral("no local offer");
        window.button()->click();
        // shown collects the dialogs of every run, so last() is the newest message, including on
        // the second run.
        return dialogs->shown.last().text;
    };
    // Taken after the media and the wave file exist but before setup runs, so the snapshot holds
    // only what the test made.
    const QStringList before = treeOf(m_root->path());

    const QString told = runSetup();
    // The program file, the completion message and the desktop entry all depend on whether the
    // media carried the program.
    QCOMPARE(QFileInfo(programFolder() + QStringLiteral("/quenlardesk")).isFile(), programOnMedia);
    QCOMPARE(told.contains(QStringLiteral("完了")), programOnMedia);
    QCOMPARE(QFile::exists(folders.desktop + QStringLiteral("/quenlar.desktop")), programOnMedia);
    if (programOnMedia)
        return;
    // Named in words: the media folder's path would be read letter by letter.
    QVERIFY2(told.contains(QStringLiteral("プログラム本体がありません")) && !told.contains(media), qPrintable(told));
    // Nothing of the refused installation stays (no help texts, no
    // dictionary) that the next setup would offer to remove.
    QCOMPARE(treeOf(m_root->path()), before);

    // The second run, after the program has been added to the media, must succeed even though the
    // first run was refused.
    touch(media + QStringLiteral("/quenlardesk"), "#!/bin/sh\n");
    QVERIFY2(runSetup().contains(QStringLiteral("完了")), qPrintable(dialogs->shown.last().text));
    QVERIFY(QFile::exists(programFolder() + QStringLiteral("/trevixkihon.dat")));
    // The wave file written before installing still holds "RIFF" after a successful installation.
    QCOMPARE(readAll(programFolder() + QStringLiteral("/wave/chime.wav")), QStringLiteral("RIFF"));
}

void TestSetupFlow::inputDialogAnswersOnlyWithAText()
{
    ScopedServices services;
    services.speech(std::make_unique<test::FakeSpeech>());
    // The dialog is created on its own, without a setup window, with the fake speech still in
    // place.
    TSetupInputF dialog(QStringLiteral("サーバー名設定"), QStringLiteral("サーバー名"), false);
    dialog.show();
    // Return with an empty field must leave the dialog open.
    QTest::keyClick(dialog.edit(), Qt::Key_Return);
    QVERIFY(dialog.isVisible()); // nothing typed: no answer
    QTest::keyClicks(dialog.edit(), QStringLiteral("server1"));
    // Enter on the keypad, which carries KeypadModifier, also accepts the dialog once text has
    // been typed.
    QTest::keyClick(dialog.edit(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.answer(), QStringLiteral("server1"));
}

void TestSetupFlow::installationKeepsItsMode_data()
{
    QTest::addColumn<int>("installed");
    QTest::addColumn<int>("offer");
    // Each row pairs the mode already installed with the mode now attempted; six rows mix modes
    // and only "local again" matches.
    QTest::newRow("local over a server side") << kOfferServer << kOfferLocal;
    QTest::newRow("local over a client side") << kOfferClient << kOfferLocal;
    QTest::newRow("server side over a local one") << kOfferLocal << kOfferServer;
    QTest::newRow("server side over a client side") << kOfferClient << kOfferServer;
    QTest::newRow("client side over a local one") << kOfferLocal << kOfferClient;
    QTest::newRow("client side over the server side") << kOfferServer << kOfferClient;
    QTest::newRow("local again") << kOfferLocal << kOfferLocal;
}

void TestSetupFlow::installationKeepsItsMode()
{
    QFETCH(int, installed);
    QFETCH(int, offer);
    const QString computer = QStringLiteral("PC1");
    const QString folder = programFolder();
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/trevixkihon.dat");
    // A local definition, or a network one with an added update section naming the server
    // computer. That name decides server side against client side: with kOfferServer it is "PC1",
    // equal to computer; with kOfferClient it is "SERVER-PC", so PC1 reads as a client.
    const QString text = installed == kOfferLocal
        ? LocalEditionDefinitionText(QStringLiteral("quenlar"), folder)
        : NetworkEditionDefinitionText(QStringLiteral("quenlar"), folder, QStringLiteral("role"), QStringLiteral("db"))
            + QStringLiteral("\r\n\r\n[更新]\r\nサーバーコンピュータ名=")
            + (installed == kOfferServer ? computer : QStringLiteral("SERVER-PC"));
    QVERIFY(EncryptTextToFile(text, DefinitionFileKey(), file));
    // Confirms that the written definition is read back as the intended mode before any install is
    // tried.
    QCOMPARE(installedKind(computer), installed);
    // Snapshot of the existing installation, used to prove that a refused install leaves it
    // exactly as it was.
    const QStringList before = treeOf(m_root->path());

    ScopedServices services;
    // A fixed clock, so nothing the install writes depends on the real time.
    services.clock(std::make_unique<test::FakeClock>(QDate(2026, 12, 14)));
    QString told;
    bool ok = false;
    if (offer == kOfferLocal) {
        LocalInstallOptions options;
        options.computerName = computer;
        const LocalInstallResult result = InstallLocal(options);
        ok = result.ok;
        told = result.message;
    } else if (offer == kOfferServer) {
        ServerInstallOptions options;
        options.computerName = computer;
        // Only the local row is expected to succeed, so server and client attempts need only fail.
        // The message check below tells a mode refusal apart from a failure to connect.
        options.admin.host = m_root->path(); // no server answers here
        options.admin.port = 1;
        // Shortcuts are turned off so the refusal is judged on the program folder alone.
        options.shortcuts.desktop = options.shortcuts.menu = false;
        const InstallResult result = InstallServer(options);
        ok = result.ok;
        told = result.message;
    } else {
        ClientInstallOptions options;
        options.computerName = computer;
        options.serverName = QStringLiteral("127.0.0.1");
        options.port = 1;
        options.shortcuts.desktop = options.shortcuts.menu = false;
        const InstallResult result = InstallClient(options);
        ok = result.ok;
        told = result.message;
    }
    if (installed == offer) {
        QVERIFY2(ok, qPrintable(told));
        return;
    }
    // Refused before anything changed, saying what is there and how to change it.
    QVERIFY(!ok);
    // editionWordOf gives the word for each mode; the message must name both modes and the word
    // for removal.
    QVERIFY2(told.contains(editionWordOf(installed)) && told.contains(editionWordOf(offer))
                 && told.contains(QStringLiteral("アンインストール")),
             qPrintable(told));
    QCOMPARE(treeOf(m_root->path()), before);
}

void TestSetupFlow::removalGuard_data()
{
    // '@' in a folder is replaced by the temporary root. The empty, relative, root, one-level and
    // "/tmp/../" rows are refused with no files involved; "/tmp/../" ends at the root.
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("definition"); // "", "ours", "garbage", "another folder's"
    QTest::addColumn<bool>("allowed");
    QTest::newRow("empty") << QString() << QString() << false;
    QTest::newRow("relative") << QStringLiteral("quenlar/quenlardesk") << QString() << false;
    QTest::newRow("root") << QStringLiteral("/") << QString() << false;
    QTest::newRow("one level") << QStringLiteral("/tmp") << QString() << false;
    QTest::newRow("dots to the top") << QStringLiteral("/tmp/../") << QString() << false;
    // The folder exists but has no definition file.
    QTest::newRow("not installed") << QStringLiteral("@/quenlardesk") << QString() << false;
    QTest::newRow("installed") << QStringLiteral("@/quenlardesk") << QStringLiteral("ours") << true;
    // A file of that name is not yet an installation's definition file.
    QTest::newRow("not a definition file") << QStringLiteral("@/quenlardesk") << QStringLiteral("garbage") << false;
    // A definition that names a different folder, with no program file beside it, is refused.
    QTest::newRow("another folder's definition") << QStringLiteral("@/quenlardesk") << QStringLiteral("other")
                                                 << false;
    // An installation moved or copied here: its program beside the file
    // that still names where it was made.
    QTest::newRow("moved installation") << QStringLiteral("@/quenlardesk") << QStringLiteral("moved") << true;
    // Same moved definition, but the program beside it is a link to a file elsewhere, which is
    // refused.
    QTest::newRow("its program a link") << QStringLiteral("@/quenlardesk") << QStringLiteral("moved, linked program")
                                        << false;
    // A program folder that is a link to a real installation is still a link.
    QTest::newRow("link to an installation") << QStringLiteral("@/linked") << QStringLiteral("ours") << false;
}

void TestSetupFlow::removalGuard()
{
    QFETCH(QString, folder);
    QFETCH(QString, definition);
    QFETCH(bool, allowed);
    // Rows that start with '@' now name a path inside this row's root.
    folder.replace(u'@', m_root->path());
    // The candidate installation folder is created for every row, even rows whose folder points
    // somewhere else.
    const QString installed = m_root->filePath(QStringLiteral("quenlardesk"));
    QDir().mkpath(installed);
    const QString file = installed + QStringLiteral("/trevixkihon.dat");
    // "ours" names this folder, "other" names a different one, and "garbage" is a file that is not
    // an encrypted definition.
    if (definition == u"ours")
        QVERIFY(EncryptTextToFile(LocalEditionDefinitionText(QStringLiteral("quenlar"), installed), DefinitionFileKey(), file));
    else if (definition == u"other")
        QVERIFY(EncryptTextToFile(LocalEditionDefinitionText(QStringLiteral("quenlar"), m_root->filePath("elsewhere")),
                                  DefinitionFileKey(), file));
    else if (definition == u"garbage")
        touch(file);
    // Both moved rows write a definition naming a "before" folder that is never created; they
    // differ only in whether the program file is real or a link.
    if (definition.startsWith(u"moved")) {
        QVERIFY(EncryptTextToFile(LocalEditionDefinitionText(QStringLiteral("quenlar"), m_root->filePath("before")),
                                  DefinitionFileKey(), file));
        if (definition.endsWith(u"linked program")) {
            touch(m_root->filePath(QStringLiteral("elsewhere-program")));
            QVERIFY(QFile::link(m_root->filePath(QStringLiteral("elsewhere-program")), installed + QStringLiteral("/quenlardesk")));
        } else {
            touch(installed + QStringLiteral("/quenlardesk"));
        }
    }
    // The linked row's folder is a symbolic link to the otherwise allowed installation.
    if (folder.endsWith(QStringLiteral("/linked")))
        QVERIFY(QFile::link(installed, folder));
    // An empty refusal means removal is allowed.
    const QString refusal = removalRefusal(folder);
    QCOMPARE(refusal.isEmpty(), allowed);
    // Each refusal for a non-empty folder must name either the folder itself or its definition
    // file.
    if (!allowed && !folder.isEmpty())
        QVERIFY2(refusal.contains(folder) || refusal.contains(file), qPrintable(refusal)); // names the real place
}

void TestSetupFlow::removalKeepsDataWaveAndImageOnly()
{
    const QString folder = programFolder();
    QDir().mkpath(folder);
    // A definition naming this very folder makes it a removable installation.
    QVERIFY(EncryptTextToFile(LocalEditionDefinitionText(QStringLiteral("quenlar"), folder), DefinitionFileKey(),
                              folder + QStringLiteral("/trevixkihon.dat")));
    // Names that would be patterns are names: "*" must not take the data with it.
    for (const char *name : {"quenlardesk", "trevixdata/set_t.db", "wave/a.wav", "image/b.png", "images/c.png",
                             "trevixdata_old/x", ".hidden", "youbindic/tiku.db", "*", "?revixdata", "[t]revixdata",
                             "ima*"})
        touch(folder + u'/' + QLatin1String(name));
    QTemporaryDir outside;
    touch(outside.filePath(QStringLiteral("keep.txt")));
    // A link inside the program folder to a folder outside it: the link goes, but the file it
    // points to must stay.
    QVERIFY(QFile::link(outside.path(), folder + QStringLiteral("/linked")));

    ScopedServices services;
    // Removal with default options.
    const InstallResult result = RemoveInstallation({});
    QVERIFY2(result.ok, qPrintable(result.message));
    // Exactly the three kept folders remain, in name order, with nothing hidden left behind.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
             (QStringList{QStringLiteral("image"), QStringLiteral("trevixdata"), QStringLiteral("wave")}));
    QVERIFY(QFile::exists(outside.filePath(QStringLiteral("keep.txt"))));
    // The result message gives the full path of the kept data folder.
    QVERIFY2(result.message.contains(folder + QStringLiteral("/trevixdata")), qPrintable(result.message));
    QVERIFY(QFile::exists(folder + QStringLiteral("/trevixdata/set_t.db")));
    QVERIFY(QFile::exists(folder + QStringLiteral("/image/b.png")));
}

void TestSetupFlow::removalThroughALinkLeavesItsTarget()
{
    // The root's program folder is a link to a real installation elsewhere.
    const QString real = m_root->filePath(QStringLiteral("elsewhere/quenlardesk"));
    QDir().mkpath(real);
    // The definition names programFolder(), the path reached through the link, so the definition
    // matches where the installation appears to be.
    QVERIFY(EncryptTextToFile(LocalEditionDefinitionText(QStringLiteral("quenlar"), programFolder()),
                              DefinitionFileKey(), real + QStringLiteral("/trevixkihon.dat")));
    touch(real + QStringLiteral("/quenlardesk"));
    touch(real + QStringLiteral("/trevixdata/quenlar.db"));
    // The program folder itself becomes a link to the real installation.
    QVERIFY(QFile::link(real, programFolder()));

    ScopedServices services;
    const InstallResult result = RemoveInstallation({});
    // The removal must be refused with a message mentioning the link, and every file at the link's
    // target, data included, must remain.
    QVERIFY(!result.ok);
    QVERIFY2(result.message.contains(QStringLiteral("リンク")), qPrintable(result.message));
    QVERIFY(QFile::exists(real + QStringLiteral("/quenlardesk")));
    QVERIFY(QFile::exists(real + QStringLiteral("/trevixkihon.dat")));
    QVERIFY(QFile::exists(real + QStringLiteral("/trevixdata/quenlar.db")));
}

void TestSetupFlow::mediaArchives_data()
{
    QTest::addColumn<QList<MediaEntry>>("entries");
    QTest::addColumn<bool>("accepted");
    // Each row holds a valid program entry plus one more. The parent, absolute and link rows each
    // carry an entry that points outside the target.
    QTest::newRow("plain") << QList<MediaEntry>{{"quenlardesk", "program", {}}, {"help/a.txt", "help", {}}} << true;
    QTest::newRow("parent") << QList<MediaEntry>{{"quenlardesk", "program", {}}, {"../x", "escaped", {}}} << false;
    QTest::newRow("absolute") << QList<MediaEntry>{{"quenlardesk", "program", {}}, {"/tmp/quenlar-x", "abs", {}}}
                              << false;
    // A link entry whose data is empty and whose target is an absolute path outside any
    // installation.
    QTest::newRow("link") << QList<MediaEntry>{{"quenlardesk", "program", {}}, {"x", {}, "/etc/passwd"}} << false;
}

void TestSetupFlow::mediaArchives()
{
    QFETCH(QList<MediaEntry>, entries);
    QFETCH(bool, accepted);
    const QString media = m_root->filePath(QStringLiteral("media"));
    // installProgramFiles is given the media folder and finds the archive at
    // files/quenlardesk.tar.gz under it.
    QDir().mkpath(media + QStringLiteral("/files"));
    QVERIFY(writeRawTarGz(media + QStringLiteral("/files/quenlardesk.tar.gz"), entries));
    const QString target = programFolder();

    QString error;
    // Returns whether the archive was installed, and writes the reason into error when it was not.
    QCOMPARE(installProgramFiles(media, target, &error), accepted);
    // A refused archive leaves nothing of itself in the program folder or beside it.
    QCOMPARE(QFile::exists(target + QStringLiteral("/quenlardesk")), accepted);
    QVERIFY(!QFile::exists(m_root->filePath(QStringLiteral("x"))));
    QVERIFY(!QFile::exists(target + QStringLiteral("/x")));
    if (accepted)
        QCOMPARE(readAll(target + QStringLiteral("/help/a.txt")), QStringLiteral("help"));
    else
        QVERIFY2(error.contains(QStringLiteral("プログラムの書庫を展開できませんでした")), qPrintable(error));
}

void TestSetupFlow::shortcutsAddedAndRemoved()
{
    const ShortcutFolders folders{m_root->filePath(QStringLiteral("Desktop")),
                                  m_root->filePath(QStringLiteral("applications"))};
    const QString desktopFile = folders.desktop + QStringLiteral("/quenlar.desktop");
    const QString menuFile = folders.applications + QStringLiteral("/quenlar.desktop");
    // A program folder inside "my root", whose blank forces quoting in the Exec line.
    const QString program = m_root->filePath(QStringLiteral("my root/quenlardesk"));

    // With these flags only the desktop entry is written; the menu entry must not exist.
    ShortCutadddel(folders, QStringLiteral("quenlar"), QStringLiteral("quenlardesk"), true, false, true, program);
    QVERIFY(!QFile::exists(menuFile));
    const QString entry = readAll(desktopFile);
    // Installed under another root than ~/quenlar: the entry carries the root.
    QVERIFY2(entry.contains(QStringLiteral("\nExec=\"") + program + QStringLiteral("/quenlardesk\" --root \"")
                            + m_root->filePath(QStringLiteral("my root")) + QStringLiteral("\"\n")),
             qPrintable(entry));
    QVERIFY2(entry.contains(QStringLiteral("\nPath=") + program + u'\n'), qPrintable(entry));
    QVERIFY(entry.startsWith(QStringLiteral("[Desktop Entry]\nType=Application\n")));
    // The desktop entry is given the owner execute permission.
    QVERIFY(QFileInfo(desktopFile).permissions() & QFileDevice::ExeOwner);

    // Under the default root it starts as it is.
    const QString home = m_root->filePath(QStringLiteral("home"));
    // Sets HOME for this scope and puts the old value back in the destructor, even when a QVERIFY
    // returns early.
    struct HomeFor {
        QByteArray old = qgetenv("HOME");
        explicit HomeFor(const QString &home) { qputenv("HOME", QFile::encodeName(home)); }
        ~HomeFor() { qputenv("HOME", old); }
    } homeFor(home);
    // A program folder at HOME/quenlar is the default place, so no --root argument and no quotes
    // are expected.
    ShortCutadddel(folders, QStringLiteral("quenlar"), QStringLiteral("quenlardesk"), true, true, false,
                   home + QStringLiteral("/quenlar/quenlardesk"));
    QVERIFY(QFile::exists(menuFile));
    const QString plain = readAll(menuFile);
    QVERIFY2(plain.contains(QStringLiteral("\nExec=") + home + QStringLiteral("/quenlar/quenlardesk/quenlardesk\n")),
             qPrintable(plain));
    // Removal takes both away whatever the boxes say.
    ShortCutadddel(folders, QStringLiteral("quenlar"), QStringLiteral("quenlardesk"), false, false, false, program);
    QVERIFY(!QFile::exists(desktopFile));
    QVERIFY(!QFile::exists(menuFile));
}

void TestSetupFlow::execLineQuotesWhatTheShellWouldSplit_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("exec");
    QTest::newRow("plain") << QStringLiteral("/home/a/quenlar/quenlardesk")
                           << QStringLiteral("/home/a/quenlar/quenlardesk");
    // A blank is what the shell would split on, so the whole path is quoted.
    QTest::newRow("blank") << QStringLiteral("/home/a b/quenlardesk") << QStringLiteral("\"/home/a b/quenlardesk\"");
    // "$" is escaped for the shell rules and the backslash again for the file's.
    QTest::newRow("dollar") << QStringLiteral("/home/$x/quenlardesk") << QStringLiteral("\"/home/\\\\$x/quenlardesk\"");
    // '%' is doubled for the desktop entry's field codes, and since it splits nothing for the
    // shell, no quotes are added.
    QTest::newRow("percent") << QStringLiteral("/home/100%/q") << QStringLiteral("/home/100%%/q");
    // Non-ASCII letters stay as they are and need no quotes.
    QTest::newRow("japanese") << QStringLiteral("/home/治療院/q") << QStringLiteral("/home/治療院/q");
}

void TestSetupFlow::execLineQuotesWhatTheShellWouldSplit()
{
    QFETCH(QString, program);
    QFETCH(QString, exec);
    QCOMPARE(desktopExecLine(program), exec);
}

void TestSetupFlow::systemctlListing()
{
    // One line starts with the ● marker of a failed unit, and the last line is a socket unit.
    const QString listing = QStringLiteral("cron.service loaded active running Regular background program\n"
                                           "\u25CF postgresql@15-main.service loaded failed failed PostgreSQL\n"
                                           "postgresql.service loaded active exited PostgreSQL RDBMS\n"
                                           "dbus.socket loaded active running D-Bus\n");
    // The marker and the ".service" suffix are dropped, the socket unit is left out, and the order
    // of the listing is kept.
    QCOMPARE(parseSystemctlUnits(listing), (QStringList{QStringLiteral("cron"), QStringLiteral("postgresql@15-main"),
                                                        QStringLiteral("postgresql")}));
    FakeServiceLister only15({QStringLiteral("postgresql@15-main")});
    QVERIFY(!databaseServiceListed(only15)); // the names are compared whole
    FakeServiceLister both({QStringLiteral("postgresql@15-main"), QStringLiteral("postgresql")});
    // The list counts as having the database service only when the exact name "postgresql" is
    // present.
    QVERIFY(databaseServiceListed(both));
}

// Creates the application object the dialogs and windows need, then runs every private slot in
// turn.
QTEST_MAIN(TestSetupFlow)
#include "tst_setup_flow.moc"
