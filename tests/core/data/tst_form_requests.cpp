// The hand-over requests: what a writer puts in the text, the reader takes
// back unchanged.
#include "core/data/DialogRequests.h"
#include "core/data/FormRequests.h"

#include <QtTest>

using namespace quenlar;

class TestFormRequests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is a value built to break a plain key=value text: separators, escape signs, line
    // breaks, a bracket that opens like a heading, and full-width signs.
    void valuesComeBackWhole_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("comma") << QStringLiteral("東京都港区1,2");
        // Percent sequences are plain text here, so the reader must not decode "%41" or "%2C", and
        // a lone trailing "%" must survive.
        QTest::newRow("escape-like") << QStringLiteral("%41 %2C %25 %0D%0A %");
        // A bare line break followed by "命令=削除" would read as a second key if the writer let it
        // through; every break form, CRLF, LF and CR, is present.
        QTest::newRow("line break and a key") << QStringLiteral("a\r\n命令=削除\nb\rc");
        QTest::newRow("leading bracket") << QStringLiteral("[END]");
        QTest::newRow("list signs") << QStringLiteral("x=y;z,");
        // Full-width digits and commas stay as they are inside a value, even though number fields
        // accept full-width digits.
        QTest::newRow("full-width") << QStringLiteral("１，２　３");
    }
    void valuesComeBackWhole()
    {
        QFETCH(QString, value);
        // The same value goes into every text field, including the contact fields nested in
        // transfer, so one row exercises all the writers at once.
        const QList<ContactField> contacts{{QStringLiteral("jyusyo1"), value}, {QStringLiteral("namae1"), value}};
        const RecordRequest record{.command = QStringLiteral("追加"),
                                   .gindex = 1,
                                   .kkid = 5,
                                   .gikanstr = value,
                                   .kind = QStringLiteral("同居家族追加"),
                                   .target = value,
                                   .transfer = contacts,
                                   .cellCopy = true};
        // Writing and reading back must give an equal record; the nested contact list is also
        // checked through its own text helpers on the next line.
        QCOMPARE(RecordRequest::fromText(record.toText()), record);
        QCOMPARE(contactFieldsOf(contactFieldsText(contacts)), contacts);

        const InputParams input{.formCaption = value, .labelCaption = value, .text = value, .type = QStringLiteral("メモ"),
                                .ime = true, .keypress = value, .data = value, .controlW = 220, .max = 30, .min = -1};
        QCOMPARE(InputParams::parse(input.toText()), input);

        const AppointmentBookRequest book{12, value};
        QCOMPARE(AppointmentBookRequest::fromText(book.toText()), book);

        const ListPickerRequest picker{.mode = QStringLiteral("選択ソート"), .items = {value, QStringLiteral("b"), value},
                                       .current = 3, .tickedIds = {12, 3}};
        QCOMPARE(ListPickerRequest::fromText(picker.toText()), picker);
        const CheckListRequest checks{value, {5, 8}};
        QCOMPARE(CheckListRequest::fromText(checks.toText()), checks);
        // An interval of 0 that is written out must read back as 0, not as the one-second default
        // used when the key is absent.
        const NoticeRequest notice{value, 0};
        QCOMPARE(NoticeRequest::fromText(notice.toText()), notice);
    }

    void printJobNameCannotCutTheMenuList()
    {
        // The menus keep their print jobs in one ";" list, read by ","
        // items: a name carrying them arrives full-width, on one line.
        const PrintJobParameter job{QStringLiteral("葉書設定"), 7, QStringLiteral("年賀;A,B\r\n2")};
        // ";" and "," become full-width and each of CR and LF becomes one space, so "B\r\n2" turns
        // into "B  2".
        QCOMPARE(job.toText(), QStringLiteral("葉書設定,7,年賀；A，B  2"));
        // Reading back keeps the full-width forms; the replacement is not undone.
        QCOMPARE(PrintJobParameter::fromText(job.toText()),
                 (PrintJobParameter{QStringLiteral("葉書設定"), 7, QStringLiteral("年賀；A，B  2")}));
        // The number field accepts a full-width digit: "３" reads as 3.
        QCOMPARE(PrintJobParameter::fromText(QStringLiteral("領収設定,３")).idno, 3);
    }

    void readerTakesWhatOlderCallersWrote()
    {
        // Texts stored or typed by hand keep reading: plain values, keys in
        // any order, full-width digits, a "%" that escapes nothing.
        const RecordRequest r = RecordRequest::fromText(
            QStringLiteral("[設定]\r\nidno=１２\r\n命令=閲覧\r\ngindex=2\r\ngikanstr=50%off\r\n"));
        QCOMPARE(r, (RecordRequest{.command = QStringLiteral("閲覧"), .gindex = 2, .idno = 12,
                                   .gikanstr = QStringLiteral("50%off")}));
        const InputParams p = InputParams::parse(QStringLiteral("[設定]\r\nformcaption=幅\r\ncontrolW=0\r\nime=on"));
        // A width of 0 is read as the 300 default rather than kept.
        QCOMPARE(p.controlW, 300);
        QVERIFY(p.ime);
        // An empty text yields a default-constructed request, not an error.
        QCOMPARE(RecordRequest::fromText(QString()), RecordRequest{});
        // A notice without an interval closes after a second.
        QCOMPARE(NoticeRequest::fromText(QStringLiteral("[設定]\r\nタイトル=保存しました")),
                 (NoticeRequest{QStringLiteral("保存しました"), 1000}));
        // A negative interval is raised to 0.
        QCOMPARE(NoticeRequest::fromText(QStringLiteral("[設定]\r\nインターバル=-5\r\nタイトル=x")).interval, 0);
        // Ids as the fields store them; anything else names no entry.
        QCOMPARE(idListOf(QStringLiteral("3,1,,7")), (QList<int>{3, 1, 7}));
        // One bad item, such as a leading zero, a space or a letter, empties the whole list
        // instead of being skipped like the empty item above.
        QCOMPARE(idListOf(QStringLiteral("03, 4,x")), QList<int>());
        QCOMPARE(idListText({3, 1, 7}), QStringLiteral("3,1,7"));
    }
};

// QTEST_MAIN makes the application object and runs every private slot, each data-driven slot once
// per row.
QTEST_MAIN(TestFormRequests)
#include "tst_form_requests.moc"
