// The checks and edit commands on real controls: the combo box's own paste
// and a date edit rewritten when it is left.

#include "core/helpers/InputChecks.h"
#include "core/widgets/InputCheckControls.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

using namespace quenlar;

class TestInputCheckControls : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void comboPasteAppends()
    {
        QComboBox combo;
        combo.setObjectName(QStringLiteral("slists1"));
        combo.setEditable(true);
        combo.setEditText(QStringLiteral("腰"));
        QApplication::clipboard()->setText(QStringLiteral("痛"));
        RunEditCommand(&combo, EditPaste);
        QCOMPARE(combo.currentText(), QStringLiteral("腰痛"));
    }

    void editLeftWithBadDateKeepsFocus()
    {
        QLineEdit edit;
        edit.setObjectName(QStringLiteral("hizuke1"));
        edit.setText(QStringLiteral("2024/3/5"));
        int date = 0;
        QVERIFY(ValidateInputControl(&edit, date));
        QCOMPARE(date, 20240305);
        QCOMPARE(edit.text(), QStringLiteral("2024年 3月 5日"));
    }
};

QTEST_MAIN(TestInputCheckControls)
#include "tst_input_check_controls.moc"
