#pragma once
// The two small windows of data table 2, both made by its command handler:
// - TMdatahyo2_itiranF, the read-only spoken claim list of the displayed
//   month: one row per patient with the days of treatment, and the total
//   row with the amount claimed;
// - TMdatahyo2_kihonF, the basic-information form: one edit box per field
//   of the definition, registered as the section [基本].

#include "core/widgets/SpokenWindow.h"
#include "records/datatable2/DataTable2.h"

#include <QList>
#include <QString>

class QLineEdit;
class QPushButton;

namespace quenlar {

class SpokenGrid;

class TMdatahyo2_itiranF : public SpokenDialog
{
    Q_OBJECT

public:
    // caption: the window's title; empty for the list's own.
    explicit TMdatahyo2_itiranF(const datatable2::ClaimList &list, const QString &caption = QString(),
                                QWidget *parent = nullptr);

    SpokenGrid *grid() const { return m_grid; }
    const datatable2::ClaimList &list() const { return m_list; }

protected:
    bool keyDown(QWidget *receiver, QKeyEvent *event) override;

private:
    void moveTo(int column, int row, const QString &edge);
    void speakRow(const QString &prefix, int row);

    datatable2::ClaimList m_list;
    SpokenGrid *m_grid = nullptr;
};

class TMdatahyo2_kihonF : public SpokenDialog
{
    Q_OBJECT

public:
    // fields: [基本] 設定 of the definition; stored: the basic memo.
    TMdatahyo2_kihonF(const QList<datatable2::BasicField> &fields, const QString &stored, const QString &caption,
                      QWidget *parent = nullptr);

    QList<QLineEdit *> edits() const { return m_edits; }
    QPushButton *registerButton() const { return m_register; }
    // 登録 after the question (answered Yes).
    void registerValues();

Q_SIGNALS:
    // The new section "[基本]" with its lines.
    void registered(const QString &section);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<datatable2::BasicField> m_fields;
    QList<QLineEdit *> m_edits;
    QPushButton *m_register = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace quenlar
