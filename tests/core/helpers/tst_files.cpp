/*
 * Tests the file, folder, process, name lookup and HTTP helpers against real temporary folders,
 * environment variables and a loopback server. Fake dialogs, folder chooser, launcher and resolver
 * are installed through a ScopedServices local to each test that needs them. ScopedEnv points
 * HOME, QUENLAR_ROOT and XDG_CONFIG_HOME into temporary folders, so the program folder,
 * QUENLAR_ROOT plus "quenlardesk", and the folders DeleteFiles must protect all lie inside the
 * test's own directory. TinyHttpServer lives on the test's own thread, so a reply can only arrive
 * if the HTTP helper processes events while it waits.
 */
#include "core/helpers/Files.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "support/FakeServices.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace quenlar;

using namespace quenlar::test;

namespace {

// Creates the parent folders first so one call can write a nested path; QVERIFY returns only from
// this helper, so a failed open is recorded while the caller goes on.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Gives an empty array for a missing or unreadable file, so a compare against expected content
// also fails when the file is gone.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the list by value and sorts that copy, so checks do not depend on the file system's
// listing order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    // Whether the variable was set is kept apart from its value, because qgetenv returns empty
    // both for unset and for set-to-empty, and the destructor must restore the right one.
    ScopedEnv(const char *name, const QByteArray &value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    // Restores in the destructor, so the old value returns even when a QVERIFY or QCOMPARE leaves
    // the test early.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is stored; the names passed in are string literals that outlive the object.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// A loopback HTTP server: "/ok" answers 200 with a CP932 body, "/missing"
// 404, "/slow" never answers.
class TinyHttpServer : public QObject {
public:
    // listen picks a free port on localhost, which url() reads back; each accepted socket is
    // parented to the server so it is deleted with it, and readyRead may fire several times per
    // request.
    TinyHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            }
        });
    }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    // Bytes gather per socket in m_requests until the blank line that ends the headers; the path
    // is the second space-separated token, so "GET /ok HTTP/1.1" gives "/ok".
    void serve(QTcpSocket *socket)
    {
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QByteArray path = request.split(' ').value(1);
        QByteArray status = "404 Not Found";
        QByteArray body = "no such page";
        // /slow returns without writing, so the client waits until its own time limit ends.
        if (path == "/slow")
            return;
        if (path == "/ok") {
            status = "200 OK";
            body = quenlar::toCp932(QStringLiteral("[定義]\r\n名前=保険\r\n"));
        } else if (path == "/big") {
            status = "200 OK";
            // 4096 bytes, larger than the size limit httpClientLimits passes.
            body = QByteArray(4096, 'x');
        }
        // Content-Length and Connection: close let the client know where the body ends before the
        // socket is closed.
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // Holds each socket's partial request between readyRead calls; operator[] adds an empty entry
    // on the first read.
    QHash<QTcpSocket *, QByteArray> m_requests;
};

} // namespace

// Tests that need fakes create their own ScopedServices, so each starts with fresh recorded calls
// and queued answers.
class TestFiles : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A '/' is appended only when the path does not already end in one; an empty path becomes "/",
    // and a non-ASCII last character is treated as one character.
    void addTrailingBackslash_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("appended") << "/srv/data" << "/srv/data/";
        QTest::newRow("kept") << "/srv/data/" << "/srv/data/";
        QTest::newRow("empty") << "" << "/";
        QTest::newRow("japanese last character") << "/srv/表" << "/srv/表/";
    }
    void addTrailingBackslash()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(AddTrailingBackslash(path), expected);
    }

    // The program folder is QUENLAR_ROOT with "quenlardesk/" appended, trailing slash included.
    void programFolder()
    {
        ScopedEnv root("QUENLAR_ROOT", "/srv/quenlar");
        QCOMPARE(GetProgramFolder(), QStringLiteral("/srv/quenlar/quenlardesk/"));
    }

    // ForceFolder creates every missing level; ListFolder joins names with commas and leaves out
    // dot-names, ListFolderAll keeps them, and an empty or missing folder gives an empty string.
    void foldersAndListing()
    {
        QTemporaryDir tmp;
        const QString base = tmp.filePath("AutoBackUp");
        ForceFolder(base + "/old/deeper");
        QVERIFY(QFileInfo(base + "/old/deeper").isDir());
        QCOMPARE(ListFolder(base + "/old/deeper"), QString());

        writeBytes(base + "/a.bkp", "a");
        writeBytes(base + "/b.bkp", "b");
        writeBytes(base + "/.hidden", "h");
        QCOMPARE(sorted(ListFolder(base).split(',')), (QStringList{"a.bkp", "b.bkp", "old"}));
        QCOMPARE(sorted(ListFolderAll(base).split(',')), (QStringList{".hidden", "a.bkp", "b.bkp", "old"}));
        // The order is the file system's, the same in both forms.
        QCOMPARE(ListFolder(base).split(','), ListFolderNames(base));

        // A comma in a name splits wrongly in the joined form, so callers that need exact names
        // use ListFolderNames.
        writeBytes(base + "/x,y.bkp", "c");
        QVERIFY(ListFolderNames(base).contains("x,y.bkp")); // the list form keeps the comma
        QCOMPARE(ListFolder(tmp.filePath("nothing")), QString());
    }

    // Text is saved as CP932 with CRLF line ends and a final CRLF added; a missing parent folder
    // makes the save fail instead of being created.
    void saveTextToFile()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("Youbin.TXT");
        QVERIFY(SaveTextToFile(path, "一行目\n二行目"));
        QCOMPARE(readBytes(path), quenlar::toCp932("一行目\r\n二行目\r\n"));
        // "youbin.txt" is the same file.
        QVERIFY(SaveTextToFile(tmp.filePath("youbin.txt"), "新"));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList{"Youbin.TXT"});
        QCOMPARE(readBytes(path), quenlar::toCp932("新\r\n"));
        QVERIFY(!SaveTextToFile(tmp.filePath("no/such/folder/x.txt"), "x"));
    }

    // CopyFiles returns 0 on success or a FileOp code; the destination may be a folder or a full
    // file path, and an existing file is only replaced after a prompt through the dialog service.
    void copyFiles()
    {
        QTemporaryDir tmp;
        quenlar::ScopedServices services;
        auto *dialogs = services.dialogs(std::make_unique<FakeDialogs>());
        const QString src = tmp.filePath("src");
        const QString dst = tmp.filePath("dst");
        writeBytes(src + "/a.bkp", "new a");
        writeBytes(src + "/b.bkp", "new b");
        writeBytes(src + "/note.txt", "note");
        writeBytes(src + "/sub/c.txt", "c");

        // Into an existing folder, no question when nothing is overwritten.
        QDir().mkpath(dst);
        QCOMPARE(CopyFiles(src + "/note.txt", dst), 0);
        QCOMPARE(readBytes(dst + "/note.txt"), QByteArray("note"));
        // No prompt was shown because nothing at the destination was overwritten.
        QVERIFY(dialogs->shown.isEmpty());

        // "*" is a letter of a name: no file named "*.bkp", nothing copied.
        QCOMPARE(CopyFiles(src + "/*.bkp", dst), int(quenlar::FileOpNotFound));
        QVERIFY(!QFileInfo::exists(dst + "/b.bkp"));
        writeBytes(src + "/*.bkp", "star");
        QCOMPARE(CopyFiles(src + "/*.bkp", dst), 0);
        QCOMPARE(readBytes(dst + "/*.bkp"), QByteArray("star"));
        QVERIFY(!QFileInfo::exists(dst + "/b.bkp"));

        writeBytes(dst + "/a.bkp", "old a");
        // The fake's answer is queued before the call that shows the prompt; No skips the file yet
        // the call still returns 0.
        dialogs->answers << quenlar::DialogAnswer::No;
        QCOMPARE(CopyFiles(src + "/a.bkp", dst), 0);
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY(dialogs->shown.first().text.contains("a.bkp"));
        QCOMPARE(readBytes(dst + "/a.bkp"), QByteArray("old a")); // No keeps it

        dialogs->answers << quenlar::DialogAnswer::Yes;
        QCOMPARE(CopyFiles(src + "/a.bkp", dst + "/a.bkp"), 0);
        QCOMPARE(readBytes(dst + "/a.bkp"), QByteArray("new a"));

        writeBytes(dst + "/note.txt", "kept");
        dialogs->answers << quenlar::DialogAnswer::Cancel;
        // Cancel stops the copy with its own code and leaves the existing file as it was.
        QCOMPARE(CopyFiles(src + "/note.txt", dst), int(quenlar::FileOpCancelled));
        QCOMPARE(readBytes(dst + "/note.txt"), QByteArray("kept"));

        // A folder is copied with everything in it.
        QCOMPARE(CopyFiles(src + "/sub", dst + "/copy"), 0);
        QCOMPARE(readBytes(dst + "/copy/c.txt"), QByteArray("c"));

        QCOMPARE(CopyFiles(src + "/none.txt", dst), int(quenlar::FileOpNotFound));
        QCOMPARE(CopyFiles(src + "/*.none", dst), int(quenlar::FileOpNotFound));
        // A file copied onto itself fails, which is a different code from the refusal of a folder
        // into itself.
        QCOMPARE(CopyFiles(src + "/note.txt", src + "/note.txt"), int(quenlar::FileOpFailed));

        // A folder into itself or below itself would recurse without end.
        QCOMPARE(CopyFiles(src, src + "/inner"), int(quenlar::FileOpRefused));
        QVERIFY(!QFileInfo::exists(src + "/inner"));
        QCOMPARE(CopyFiles(src + "/sub", src + "/sub/a/b"), int(quenlar::FileOpRefused));
        QVERIFY(!QFileInfo::exists(src + "/sub/a"));
        QCOMPARE(CopyFiles(src + "/sub", src + "/sub"), int(quenlar::FileOpRefused));
        // A trailing slash on the destination is still recognised as lying inside the source.
        QCOMPARE(CopyFiles(src, src + "/sub/"), int(quenlar::FileOpRefused));
    }

    // Each row must be refused and leave every file untouched; "", "/" and "rel" are used as
    // given, "" as base means no base, and "@TOP@" stands for the top-level folder of the
    // temporary path.
    void deleteFilesRefuses_data()
    {
        QTest::addColumn<QString>("target");   // relative to the test folder, "" for an empty path
        QTest::addColumn<QString>("base");
        QTest::newRow("empty name") << "" << "base";
        QTest::newRow("relative path") << "rel" << "base";
        QTest::newRow("slash") << "/" << "base";
        QTest::newRow("outside the base") << "outside/keep.txt" << "base";
        QTest::newRow("dot-dot out of the base") << "base/../outside/keep.txt" << "base";
        QTest::newRow("the base itself") << "base" << "base";
        // linkdir sits inside the base but points outside it, so following the path leaves the
        // base.
        QTest::newRow("through a link to outside") << "base/linkdir/keep.txt" << "base";
        // The home folder, the root folder and its parent are refused even though they lie inside
        // the base.
        QTest::newRow("home folder") << "base/home" << "base";
        QTest::newRow("root folder") << "base/r/quenlar" << "base";
        QTest::newRow("above the root folder") << "base/r" << "base";
        QTest::newRow("no base") << "base/x.txt" << "";
        QTest::newRow("slash as the base") << "outside/keep.txt" << "/";
        QTest::newRow("one level deep base") << "outside/keep.txt" << "@TOP@";
    }
    // A fresh tree is built for every row, so one row's outcome cannot affect another.
    void deleteFilesRefuses()
    {
        QFETCH(QString, target);
        QFETCH(QString, base);
        QTemporaryDir tmp;
        const QString t = tmp.path();
        writeBytes(t + "/outside/keep.txt", "keep");
        writeBytes(t + "/base/x.txt", "x");
        writeBytes(t + "/base/home/data.txt", "h");
        writeBytes(t + "/base/r/quenlar/quenlardesk/data.txt", "d");
        QVERIFY(QFile::link(t + "/outside", t + "/base/linkdir"));
        // Home and root point into the test folder, so nothing real is at stake.
        ScopedEnv home("HOME", QFile::encodeName(t + "/base/home"));
        ScopedEnv root("QUENLAR_ROOT", QFile::encodeName(t + "/base/r/quenlar"));

        QString path = target;
        // Only the three literal targets bypass the prefix; all others are made absolute under the
        // temporary folder.
        if (!target.isEmpty() && target != "/" && target != "rel")
            path = t + "/" + target;
        QString baseFolder = base.isEmpty() ? QString() : t + "/" + base;
        if (base == "/")
            baseFolder = base;
        else if (base == "@TOP@")
            baseFolder = "/" + QFileInfo(t).canonicalFilePath().split('/', Qt::SkipEmptyParts).first();
        QCOMPARE(DeleteFiles(path, baseFolder), int(quenlar::FileOpRefused));
        QCOMPARE(readBytes(t + "/outside/keep.txt"), QByteArray("keep"));
        QCOMPARE(readBytes(t + "/base/home/data.txt"), QByteArray("h"));
        QCOMPARE(readBytes(t + "/base/r/quenlar/quenlardesk/data.txt"), QByteArray("d"));
        QCOMPARE(readBytes(t + "/base/x.txt"), QByteArray("x"));
    }

    // QUENLAR_ROOT at t/root makes base the program folder; deletes inside it are allowed, and
    // deleting the same file a second time reports FileOpNotFound.
    void deleteFilesRemoves()
    {
        QTemporaryDir tmp;
        const QString t = tmp.path();
        ScopedEnv root("QUENLAR_ROOT", QFile::encodeName(t + "/root"));
        const QString base = t + "/root/quenlardesk";
        writeBytes(t + "/outside/keep.txt", "keep");
        writeBytes(base + "/cliantverup.exe", "x");
        writeBytes(base + "/AutoBackUp/2301010000.bkp", "1");
        writeBytes(base + "/AutoBackUp/2302010000.bkp", "2");
        writeBytes(base + "/old/deep/file.txt", "f");
        QVERIFY(QFile::link(t + "/outside", base + "/old/deep/linkdir"));
        QVERIFY(QFile::link(t + "/outside/keep.txt", base + "/link.txt"));

        QCOMPARE(DeleteFiles(base + "/cliantverup.exe", base), 0);
        QVERIFY(!QFileInfo::exists(base + "/cliantverup.exe"));
        QCOMPARE(DeleteFiles(base + "/cliantverup.exe", base), int(quenlar::FileOpNotFound));

        // A link goes, what it points to stays.
        QCOMPARE(DeleteFiles(base + "/link.txt", base), 0);
        // isSymLink is checked because exists() follows the link, and its target still exists.
        QVERIFY(!QFileInfo(base + "/link.txt").isSymLink());
        QCOMPARE(readBytes(t + "/outside/keep.txt"), QByteArray("keep"));

        // A folder goes with everything below it, links inside not followed.
        QCOMPARE(DeleteFiles(base + "/old", base), 0);
        QVERIFY(!QFileInfo::exists(base + "/old"));
        QCOMPARE(readBytes(t + "/outside/keep.txt"), QByteArray("keep"));

        // Names read from a listing are names: "*", "?x" and "[a]" delete
        // the entries of those names and nothing they would match as patterns.
        const QStringList odd{QStringLiteral("*"), QStringLiteral("?utoBackUp"), QStringLiteral("[A]utoBackUp"),
                              QStringLiteral("*.bkp")};
        for (const QString &name : odd)
            writeBytes(base + "/" + name, "odd");
        writeBytes(base + "/AutoBackUp/*.bkp", "odd");
        for (const QString &name : odd) {
            QCOMPARE(DeleteFiles(base + "/" + name, base), 0);
            QVERIFY(!QFileInfo::exists(base + "/" + name));
        }
        // Only the file literally named *.bkp goes; the two real backups beside it stay.
        QCOMPARE(DeleteFiles(base + "/AutoBackUp/*.bkp", base), 0);
        QStringList left = ListFolderNames(base + "/AutoBackUp");
        left.sort();
        QCOMPARE(left, (QStringList{"2301010000.bkp", "2302010000.bkp"}));
        // Every file named * was deleted above, so none matches now and nothing else is removed.
        QCOMPARE(DeleteFiles(base + "/*", base), int(quenlar::FileOpNotFound));
        QVERIFY(QFileInfo::exists(base + "/AutoBackUp/2301010000.bkp"));
    }

    // Number 5 reads the documents folder from user-dirs.dirs under XDG_CONFIG_HOME with $HOME
    // expanded; until that folder exists the home folder is returned, and an unknown number gives
    // an empty string.
    void specialFolders()
    {
        QTemporaryDir tmp;
        ScopedEnv home("HOME", QFile::encodeName(tmp.path()));
        ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(tmp.filePath(".config")));
        writeBytes(tmp.filePath(".config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/書類\"\n");
        QCOMPARE(GetSpecialFolder(5), tmp.path()); // the documents folder does not exist yet
        QDir().mkpath(tmp.filePath("書類"));
        QCOMPARE(GetSpecialFolder(5), tmp.filePath("書類"));
        QCOMPARE(GetSpecialFolder(999), QString());
    }

    // With no answer set the fake chooser acts as cancel: false comes back and the folder is left
    // as it was; an accepted answer loses its trailing slash.
    void chooseFolder()
    {
        quenlar::ScopedServices services;
        auto *chooser = services.fileChooser(std::make_unique<FakeFileChooser>());
        QString folder = "/srv/start";
        QVERIFY(!ChooseFolder(folder)); // cancel
        QCOMPARE(folder, QStringLiteral("/srv/start"));
        QCOMPARE(chooser->titles, QStringList{"フォルダを選択してください。"});
        QCOMPARE(chooser->lastStart, QStringLiteral("/srv/start"));

        chooser->folderAnswer = "/srv/export/";
        QVERIFY(ChooseFolder(folder));
        QCOMPARE(folder, QStringLiteral("/srv/export"));
    }

    // A missing file gives the default, and a value written as empty also reads back as the
    // default rather than an empty string.
    void iniHelpers()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("quenlardeskseveripset.ini");
        QCOMPARE(IniReadString(path, "設定", "ip", "none"), QStringLiteral("none"));
        QVERIFY(IniWriteString(path, "設定", "ip", "192.168.1.2"));
        QVERIFY(IniWriteString(path, "設定", "empty", ""));
        QCOMPARE(IniReadString(path, "設定", "ip", ""), QStringLiteral("192.168.1.2"));
        QCOMPARE(IniReadString(path, "設定", "empty", "default"), QStringLiteral("default"));
    }

    // A mail subject is percent-encoded as UTF-8, spaces and '&' included, and a space in an http
    // URL is encoded too; a relative name is looked up in the program folder in any letter case
    // and passed on as a file URL with the on-disk spelling.
    void shellOpen()
    {
        QTemporaryDir tmp;
        ScopedEnv root("QUENLAR_ROOT", QFile::encodeName(tmp.path()));
        writeBytes(tmp.filePath("quenlardesk/Help.TXT"), "x");
        quenlar::ScopedServices services;
        auto *launcher = services.launcher(std::make_unique<FakeLauncher>());

        ShellOpen(quenlar::mailtoUrl("info@example.jp", "予約 & 確認"));
        ShellOpen(QStringLiteral("http://example.jp/a b"));
        ShellOpen(QStringLiteral("help.txt")); // relative to the program folder, any letter case
        QCOMPARE(launcher->calls.size(), 3);
        QCOMPARE(launcher->calls[0].program,
                 QStringLiteral("mailto:info@example.jp?subject=%E4%BA%88%E7%B4%84%20%26%20%E7%A2%BA%E8%AA%8D"));
        QCOMPARE(launcher->calls[1].program, QStringLiteral("http://example.jp/a%20b"));
        QCOMPARE(launcher->calls[2].program, QUrl::fromLocalFile(tmp.filePath("quenlardesk/Help.TXT")).toString());
    }

    // Arguments go to the launcher as a list, not through a shell, so shell characters arrive
    // unchanged; the program name becomes an absolute path and the working folder is the program
    // folder.
    void argumentsStayArguments()
    {
        QTemporaryDir tmp;
        ScopedEnv root("QUENLAR_ROOT", QFile::encodeName(tmp.path()));
        quenlar::ScopedServices services;
        auto *launcher = services.launcher(std::make_unique<FakeLauncher>());
        ShellOpenWithParams("sh", {"a b; rm -rf x", "$(id)"});
        QCOMPARE(launcher->calls.size(), 1);
        QCOMPARE(launcher->calls[0].kind, FakeLauncher::Call::Detached);
        QVERIFY(launcher->calls[0].program.endsWith("/sh"));
        QCOMPARE(launcher->calls[0].arguments, (QStringList{"a b; rm -rf x", "$(id)"}));
        QCOMPARE(launcher->calls[0].workingFolder, tmp.filePath("quenlardesk"));

        // A document opens with the document editor, and is waited for.
        writeBytes(tmp.filePath("quenlardesk/tango.txt"), "");
        quenlar::setDocumentEditor("/opt/editor/edit");
        QVERIFY(ShellOpenAndWait("tango.TXT", {}));
        // The editor is cleared before the compares, because a failing QCOMPARE returns at once
        // and would leave it set for later tests.
        quenlar::setDocumentEditor(QString());
        QCOMPARE(launcher->calls[1].kind, FakeLauncher::Call::Wait);
        QCOMPARE(launcher->calls[1].program, QStringLiteral("/opt/editor/edit"));
        QCOMPARE(launcher->calls[1].arguments, QStringList{tmp.filePath("quenlardesk/tango.txt")});
    }

    // The real launcher runs here, and the program folder is created first because it is the
    // working folder.
    void shellOpenAndWaitForReal()
    {
        QTemporaryDir tmp;
        ScopedEnv root("QUENLAR_ROOT", QFile::encodeName(tmp.path()));
        QDir().mkpath(tmp.filePath("quenlardesk"));
        // Nothing started: false (the mended fault), and no waiting forever.
        QVERIFY(!ShellOpenAndWait("/nonexistent/program", {}));
        QVERIFY(!ShellOpenAndWait("quenlar-no-such-program", {"x"}));
        // A program that ends: true, whatever its exit code; the argument is
        // one file name, not a command.
        QVERIFY(ShellOpenAndWait("touch", {"a;touch b"}));
        QVERIFY(QFileInfo::exists(tmp.filePath("quenlardesk/a;touch b")));
        QVERIFY(!QFileInfo::exists(tmp.filePath("quenlardesk/b")));
        // false exits with a failure code, yet the call still returns true because the program
        // ran.
        QVERIFY(ShellOpenAndWait("false", {}));
    }

    // HostNameToIP passes an address through without asking the resolver and returns the first
    // forward address of a name, or empty; ResolveIPAddress returns an address only when reverse
    // lookup succeeds, and resolves names forward.
    void nameLookups()
    {
        quenlar::ScopedServices services;
        auto *resolver = services.resolver(std::make_unique<FakeResolver>());
        resolver->forward.insert("server", {"192.168.1.10", "10.0.0.10"});
        resolver->reverse.insert("192.168.1.10", "server");

        QCOMPARE(HostNameToIP(""), QString());
        QCOMPARE(HostNameToIP("192.168.1.99"), QStringLiteral("192.168.1.99"));
        QVERIFY(resolver->lookedUp.isEmpty()); // neither asked the resolver
        QCOMPARE(HostNameToIP("server"), QStringLiteral("192.168.1.10"));
        QCOMPARE(HostNameToIP("unknown"), QString());

        QCOMPARE(ResolveIPAddress("192.168.1.10"), QStringLiteral("192.168.1.10"));
        QCOMPARE(ResolveIPAddress("192.168.1.99"), QString()); // no reverse entry
        QCOMPARE(ResolveIPAddress("server"), QStringLiteral("192.168.1.10"));
        QCOMPARE(ResolveIPAddress(""), QString());
    }

    // Uses the system resolver: localhost must include the loopback address, and a name under the
    // reserved .invalid domain must give none.
    void realResolver()
    {
        auto resolver = quenlar::makeGetaddrinfoResolver();
        QVERIFY(resolver->lookupIPv4("localhost").contains("127.0.0.1"));
        QVERIFY(resolver->lookupIPv4("no-such-host.invalid").isEmpty());
        QVERIFY(!GetLocalComputerName().isEmpty());
    }

    // The CP932 body comes back decoded; ok and error report the outcome, so a 404 gives an empty
    // result and an error that mentions the status.
    void httpGetText()
    {
        TinyHttpServer server;
        bool ok = false;
        QString error;
        QCOMPARE(HttpGetText(server.url("/ok"), &ok, &error), QStringLiteral("[定義]\r\n名前=保険\r\n"));
        QVERIFY(ok);
        QVERIFY(error.isEmpty());

        // A 404 page is an error, not a body.
        QCOMPARE(HttpGetText(server.url("/missing"), &ok, &error), QString());
        QVERIFY(!ok);
        QVERIFY(error.contains("404"));

        // A malformed URL and a file: URL are both refused without a body.
        QCOMPARE(HttpGetText("not a url at all:%%", &ok, &error), QString());
        QVERIFY(!ok);
        QCOMPARE(HttpGetText("file:///etc/passwd", &ok, &error), QString());
        QVERIFY(!ok);
    }

    // The third argument, 1000, is below the 4096-byte body, and the request fails with the body
    // discarded; for /slow the second argument drops to 300, and the call must end well within
    // five seconds.
    void httpClientLimits()
    {
        TinyHttpServer server;
        auto http = quenlar::makeQtHttpClient();
        const quenlar::HttpResponse big = http->get(QUrl(server.url("/big")), 5000, 1000);
        QVERIFY(!big.ok);
        QVERIFY(big.body.isEmpty());
        QVERIFY(!big.error.isEmpty());

        QElapsedTimer timer;
        timer.start();
        const quenlar::HttpResponse slow = http->get(QUrl(server.url("/slow")), 300, 1000);
        QVERIFY(!slow.ok);
        QVERIFY(!slow.error.isEmpty());
        QVERIFY(timer.elapsed() < 5000);
    }

    // A path under /public_html/ becomes an http URL whose host is the folder after it; any other
    // path is returned unchanged.
    void publicPathToUrl()
    {
        QCOMPARE(PublicPathToUrl("/public_html/www.example.jp/dtahyo2teigi/"),
                 QStringLiteral("http://www.example.jp/dtahyo2teigi/"));
        QCOMPARE(PublicPathToUrl("/srv/files/"), QStringLiteral("/srv/files/"));
    }
};

// Creates the application object and runs every private slot; the moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFiles)
#include "tst_files.moc"
