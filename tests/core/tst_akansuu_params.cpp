/*
 * Builds a test including Akansuu_K.h whose one slot always passes.
 */
#include "core/Akansuu_K.h"
#include <QtTest>

class TestParams : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void placeholder() { QVERIFY(true); }
};

QTEST_MAIN(TestParams)
#include "tst_akansuu_params.moc"
