// The data table's rules for a change notice: each notice against the ids
// at the grids' cursors (p patient, q chief complaint, t treatment), and
// what is said afterwards.

#include "records/datatable/DataTablePoll.h"

#include <QtTest>

using namespace quenlar;

// Registers PollAction so that it can be a QTest data column.
Q_DECLARE_METATYPE(quenlar::PollAction)

class TestDataTablePoll : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A notice is its kind, optionally followed by ids: patient, chief complaint, then the record
    // itself. p, q and t are the cursor ids, 0 for an empty grid; mode changes the outcome only in
    // the fiscal-lock rows.
    void rules_data()
    {
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("q");
        QTest::addColumn<int>("t");
        QTest::addColumn<PollAction>("action");
        QTest::addColumn<int>("selectId");
        QTest::addColumn<int>("patientId");
        QTest::addColumn<int>("complaintId");
        QTest::addColumn<QString>("said");
        using A = PollAction;
        QTest::newRow("a fiscal lock, client") << "年度時刻設定" << 2 << 1 << 2 << 3 << A::ReloadFiscalLock << 0 << 0 << 0 << "";
        QTest::newRow("a fiscal lock, server ignores") << "年度時刻設定" << 1 << 1 << 2 << 3 << A::None << 0 << 0 << 0 << "";
        QTest::newRow("b lists") << "select" << 1 << 1 << 2 << 3 << A::ReloadLists << 0 << 0 << 0 << "選択データ更新";
        // Deleting a patient other than p refills the patients and reselects p, 1.
        QTest::newRow("c patient deleted, keeps p") << "削除患者,5,0,5" << 1 << 1 << 2 << 3 << A::RefillPatients << 1 << 0 << 0
                                                   << "削除患者データ削除";
        QTest::newRow("c complaint of p deleted, no selection")
            << "削除主訴,1,2,2" << 1 << 1 << 2 << 3 << A::RefillComplaints << 0 << 1 << 0 << "削除主訴データ削除";
        QTest::newRow("c complaint of another patient") << "削除主訴,9,4,4" << 1 << 1 << 2 << 3 << A::None << 0 << 0 << 0 << "";
        QTest::newRow("c treatment of q deleted") << "削除施術,1,2,3" << 1 << 1 << 2 << 3 << A::RefillTreatments << 0 << 1 << 2
                                                 << "削除施術データ削除";
        QTest::newRow("c treatment elsewhere") << "削除施術,1,7,8" << 1 << 1 << 2 << 3 << A::None << 0 << 0 << 0 << "";
        // A correction reselects its treatment 3, whereas the deletion above selects nothing.
        QTest::newRow("d treatment of q corrected") << "施術訂正,1,2,3" << 1 << 1 << 2 << 3 << A::RefillTreatments << 3 << 1 << 2
                                                   << "施術訂正データ更新";
        QTest::newRow("d treatment of another complaint") << "施術追加,1,7,9" << 1 << 1 << 2 << 3 << A::None << 0 << 0 << 0 << "";
        // With t 0, adding under any complaint refills the treatments for p and q, yet a
        // correction under another complaint is ignored.
        QTest::newRow("d addition while Grid3 is empty") << "施術追加,1,7,9" << 1 << 1 << 2 << 0 << A::RefillTreatments << 0 << 1
                                                        << 2 << "施術追加データ更新";
        QTest::newRow("d correction while Grid3 is empty") << "施術訂正,1,7,9" << 1 << 1 << 2 << 0 << A::None << 0 << 0 << 0 << "";
        // Adding a complaint for p reselects q, 2, and not the new complaint 8.
        QTest::newRow("e complaint of p") << "主訴追加,1,8,8" << 1 << 1 << 2 << 3 << A::RefillComplaints << 2 << 1 << 0
                                         << "主訴追加データ更新";
        QTest::newRow("e complaint of another patient") << "主訴訂正,9,8,8" << 1 << 1 << 2 << 3 << A::None << 0 << 0 << 0 << "";
        // With q 0, a complaint addition refills the complaints of p even though the notice names
        // patient 9.
        QTest::newRow("e addition while Grid2 is empty") << "主訴追加,9,8,8" << 1 << 1 << 0 << 0 << A::RefillComplaints << 0 << 1
                                                        << 0 << "主訴追加データ更新";
        // A patient correction reselects p, 1, and not the corrected patient 4.
        QTest::newRow("f patient") << "患者訂正,4,0,4" << 1 << 1 << 2 << 3 << A::RefillPatients << 1 << 0 << 0 << "患者訂正データ更新";
        QTest::newRow("g restore") << "復元処理" << 1 << 1 << 2 << 3 << A::RestoreNotice << 0 << 0 << 0 << "";
        QTest::newRow("appointment deletion is not ours") << "削除予定,20240305" << 1 << 1 << 2 << 3 << A::None << 0 << 0 << 0 << "";
        QTest::newRow("phone book is not ours") << "電話追加,0,0,3" << 1 << 1 << 2 << 3 << A::None << 0 << 0 << 0 << "";
    }
    void rules()
    {
        QFETCH(QString, notice);
        QFETCH(int, mode);
        QFETCH(int, p);
        QFETCH(int, q);
        QFETCH(int, t);
        QFETCH(PollAction, action);
        QFETCH(int, selectId);
        QFETCH(int, patientId);
        QFETCH(int, complaintId);
        QFETCH(QString, said);
        // The cursor state is passed as mode, p, q and t in this order.
        const PollDecision d = decidePollNotice(notice, {mode, p, q, t});
        QCOMPARE(d.action, action);
        QCOMPARE(d.selectId, selectId);
        // patientId and complaintId are checked only for the refills that use them.
        if (action == PollAction::RefillComplaints || action == PollAction::RefillTreatments)
            QCOMPARE(d.patientId, patientId);
        if (action == PollAction::RefillTreatments)
            QCOMPARE(d.complaintId, complaintId);
        // With true the refills announce the notice kind followed by a deletion or update word,
        // the list reload has its own text, and the other actions say nothing.
        QCOMPARE(pollAnnouncement(notice, d, true), said);
        // Nothing is said about a refill that left the current grid empty.
        if (action != PollAction::ReloadLists)
            QCOMPARE(pollAnnouncement(notice, d, false), QString());
    }
};

QTEST_APPLESS_MAIN(TestDataTablePoll)
#include "tst_data_table_poll.moc"
