// Contact fields, the duplicate check (patients and phone book) and the
// address export, on both engines.

#include "core/listwindows/ContactLookup.h"
#include "core/listwindows/ListExports.h"
#include "core/data/SelectionLists.h"
#include "core/helpers/ParamText.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/TextCodec.h"
#include "support/FakeServices.h"
#include "support/ModuleFixture.h"

#include <QFile>
#include <QTemporaryDir>

#include <QtTest>

using namespace quenlar;
using namespace quenlar::test;

namespace {

// Options shared by every test in this file: the module is claimed by "PC1" and opened with fresh
// caches, so no state carries over between engines.
ModuleOptions ownDefinitions()
{
    return ModuleOptions().claimedBy(QStringLiteral("PC1")).withFreshCaches();
}

// Inserts a user_t row with a fixed phone and kadouchk set to true, and returns the kkid value
// that insertReturning gives back; later calls use it as the patient's key.
qint64 addPatient(DbSession &s, const QString &reading, const QString &name, const QString &address)
{
    return s.insertReturning(
        QStringLiteral("INSERT INTO user_t (furigana1, namae1, tel1, jyusyo1, kadouchk) VALUES (?, ?, ?, ?, ?)"),
        {reading, name, QStringLiteral("03-1234"), address, true}, QStringLiteral("kkid"));
}

// Same for the phone book: a tel_t row with only reading and name, and the telid of the new row
// returned.
qint64 addPhoneEntry(DbSession &s, const QString &reading, const QString &name)
{
    return s.insertReturning(QStringLiteral("INSERT INTO tel_t (furigana1, namae1) VALUES (?, ?)"), {reading, name},
                             QStringLiteral("telid"));
}

} // namespace

class TestContactLookup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void duplicates_data() { addEngineRows(); }
    void duplicates()
    {
        QFETCH(QString, engine);
        // Runs once per engine row supplied by addEngineRows, against a freshly opened module.
        QUENLAR_OPEN_MODULE(m, engine, ownDefinitions());
        DbSession &s = m.db.session();
        const int yamada = int(addPatient(s, QStringLiteral("ﾔﾏﾀﾞ"), QStringLiteral("山田"), QString()));
        const int phone = int(addPhoneEntry(s, QStringLiteral("ｽｽﾞｷ"), QStringLiteral("鈴木")));
        // A reading with a quote stays a value.
        addPatient(s, QStringLiteral("ｵ'ﾆｰﾙ"), QStringLiteral("O'Neil"), QString());

        QVERIFY(FindDuplicatePerson(s, QStringLiteral("ﾔﾏﾀﾞ"), QStringLiteral("山田"), 0, 1));
        QVERIFY(FindDuplicatePerson(s, QStringLiteral("ﾔﾏﾀﾞ"), QStringLiteral("山田"), 0, 4));
        // A nonzero third argument excludes the record with that key, so a record is never
        // reported as a duplicate of itself.
        QVERIFY(!FindDuplicatePerson(s, QStringLiteral("ﾔﾏﾀﾞ"), QStringLiteral("山田"), yamada, 1));
        // Matching is exact: a trailing blank in the reading is enough to miss.
        QVERIFY(!FindDuplicatePerson(s, QStringLiteral("ﾔﾏﾀﾞ "), QStringLiteral("山田"), 0, 1));
        // An empty reading never matches, even when the name does.
        QVERIFY(!FindDuplicatePerson(s, QString(), QStringLiteral("山田"), 0, 1));
        QVERIFY(!FindDuplicatePerson(s, QStringLiteral("ﾔﾏﾀﾞ"), QStringLiteral("山田"), 0, 5));
        QVERIFY(FindDuplicatePerson(s, QStringLiteral("ｵ'ﾆｰﾙ"), QStringLiteral("O'Neil"), 0, 1));
        // The phone book skips the entry being corrected by its own key.
        QVERIFY(FindDuplicatePerson(s, QStringLiteral("ｽｽﾞｷ"), QStringLiteral("鈴木"), 0, 5));
        QVERIFY(!FindDuplicatePerson(s, QStringLiteral("ｽｽﾞｷ"), QStringLiteral("鈴木"), phone, 5));
        QVERIFY(FindDuplicatePerson(s, QStringLiteral("ｽｽﾞｷ"), QStringLiteral("鈴木"), phone + 1, 5));
    }

    void contactFields_data() { addEngineRows(); }
    void contactFields()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ownDefinitions());
        QVERIFY(LoadOwnDefinitions());
        DbSession &s = m.db.session();
        const int id = int(addPatient(s, QStringLiteral("ﾔﾏﾀﾞ"), QStringLiteral("山田"), QStringLiteral("港区,芝1")));
        // Kind 1 yields nine (name, value) pairs in a fixed order: furigana1 first and jyusyo1
        // seventh, with the comma inside the address kept inside one value.
        const QList<ContactField> fields = ContactFieldList(s, 1, id);
        QCOMPARE(fields.size(), 9);
        QCOMPARE(fields.at(0), ContactField(QStringLiteral("furigana1"), QStringLiteral("ﾔﾏﾀﾞ")));
        QCOMPARE(fields.at(6).first, QStringLiteral("jyusyo1"));
        QCOMPARE(fields.at(6).second, QStringLiteral("港区,芝1"));
        // An unknown key gives an empty list, not nine blank pairs.
        QVERIFY(ContactFieldList(s, 1, id + 100).isEmpty());
        const int entry = int(addPhoneEntry(s, QStringLiteral("ｽｽﾞｷ"), QStringLiteral("鈴木")));
        // The phone book (kind 5) also yields nine pairs.
        QCOMPARE(ContactFieldList(s, 5, entry).size(), 9);

        // What an appointment takes over: the patient's nine fields, the
        // address whole through the hand-over text.
        const QList<ContactField> posted = PatientContactFields(s, id);
        QCOMPARE(posted.size(), 9);
        // postcode1 is never set by addPatient, yet it is still present at index 5, with an empty
        // value.
        QCOMPARE(posted.at(5), ContactField(QStringLiteral("postcode1"), QString()));
        // contactFieldsOf reverses contactFieldsText exactly, so the comma in "港区,芝1" survives the
        // hand-over.
        QCOMPARE(contactFieldsOf(contactFieldsText(posted)), posted);
        QVERIFY(PatientContactFields(s, id + 100).isEmpty());
    }

    void addressLines_data() { addEngineRows(); }
    void addressLines()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ownDefinitions());
        QVERIFY(LoadOwnDefinitions());
        DbSession &s = m.db.session();
        const int a = int(addPatient(s, QStringLiteral("ﾔﾏﾀﾞ"), QStringLiteral("山田"), QStringLiteral("\"本\"町")));
        const int b = int(addPatient(s, QStringLiteral("ｽｽﾞｷ"), QStringLiteral("鈴木"), QString()));
        const QStringList lines = AddressCsvLines(s, QStringLiteral("user_t"), {b, a + b + 10, a});
        QCOMPARE(lines.size(), 3);  // header, then the two records found
        // The header line carries no quotes; only values are quoted.
        QVERIFY(!lines.at(0).contains(u'"'));
        QVERIFY(lines.at(1).contains(QStringLiteral("\"ｽｽﾞｷ\"")));
        // Quotes inside the address are doubled and the value is wrapped in quotes.
        QVERIFY(lines.at(2).contains(QStringLiteral("\"\"\"本\"\"町\"")));
        // Each record has as many fields as the header; this holds here because neither address
        // contains a comma.
        QCOMPARE(lines.at(1).count(u',') + 1, lines.at(0).count(u',') + 1);
    }

    // The completion message only follows a file that was really written.
    void addressExport_data() { addEngineRows(); }
    void addressExport()
    {
        QFETCH(QString, engine);
        QUENLAR_OPEN_MODULE(m, engine, ownDefinitions());
        QVERIFY(LoadOwnDefinitions());
        DbSession &s = m.db.session();
        const int a = int(addPatient(s, QStringLiteral("ﾔﾏﾀﾞ"), QStringLiteral("山田"), QStringLiteral("港区")));
        const QList<int> grid{a};

        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
        ScopedServices services;
        FakeDialogs *dialogs = services.dialogs(std::make_unique<FakeDialogs>());
        dialogs->speaksText = false;

        // Answering No to the first question writes no file and shows that single dialog.
        dialogs->defaultAnswer = DialogAnswer::No;
        ExportAddressCsv(QStringLiteral("患者"), QStringLiteral("user_t"), grid);
        const QString path = AddressCsvPath(QStringLiteral("患者"));
        QVERIFY(path.startsWith(home.path()));
        QVERIFY(!QFile::exists(path));
        QCOMPARE(dialogs->shown.size(), 1);

        dialogs->defaultAnswer = DialogAnswer::Yes;
        ExportAddressCsv(QStringLiteral("患者"), QStringLiteral("user_t"), grid);
        // With Yes, two more dialogs follow, and the third one shown in all is the completion
        // message.
        QCOMPARE(dialogs->shown.size(), 3);
        QCOMPARE(dialogs->shown.at(2).text, QStringLiteral("書き出しが完了しました"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is CP932 encoded and ends with CR LF.
        const QString text = fromCp932(file.readAll());
        QVERIFY(text.contains(QStringLiteral("\"ﾔﾏﾀﾞ\"")));
        QVERIFY(text.endsWith(QStringLiteral("\r\n")));

        // Nothing to export (no key, or none found): said, and no file replaced.
        QVERIFY(QFile::remove(path));
        // An empty key list and a key that matches no record both take the same path: the "no
        // data" message, with no file written.
        for (const QList<int> &ids : {QList<int>{}, QList<int>{a + 100}}) {
            ExportAddressCsv(QStringLiteral("患者"), QStringLiteral("user_t"), ids);
            QCOMPARE(dialogs->shown.last().text, QStringLiteral("書き出すデータがありません"));
            QVERIFY(!QFile::exists(path));
        }

        // A documents folder that cannot take the file: no completion message.
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("ro")));
        // Owner may read and enter but not write, so creating the CSV inside fails.
        QFile::setPermissions(home.filePath(QStringLiteral("ro")), QFile::ReadOwner | QFile::ExeOwner);
        qputenv("HOME", home.filePath(QStringLiteral("ro")).toLocal8Bit());
        // Where the process can still write there despite the permissions, the failure case cannot
        // be produced, so the check is skipped.
        const bool writable = QFile(home.filePath(QStringLiteral("ro/probe"))).open(QIODevice::WriteOnly);
        if (!writable) {
            ExportAddressCsv(QStringLiteral("患者"), QStringLiteral("user_t"), grid);
            QVERIFY(dialogs->shown.last().text != QStringLiteral("書き出しが完了しました"));
        }
        qputenv("HOME", oldHome);
        // If XDG_CONFIG_HOME was unset before, it is unset again rather than set to an empty
        // value.
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

QTEST_MAIN(TestContactLookup)
#include "tst_contact_lookup_db.moc"
