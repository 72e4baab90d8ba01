/*
 * Shows the itemised receipts of one run and prints them: a patient list, the detail grid of the
 * selected patient, a proviso box, the total and the print date. The constructor unpacks the run,
 * builds the controls, loads the selection lists the treatment texts need and reads every
 * patient's receipt once into m_receipts; MesaiHyoji then redraws the grid and total from that
 * cache when the patient or the date format changes. insatubiSet takes a typed print date on
 * Enter, on an operator focus move and before a print. Menu actions reach FileClick or insatuclick
 * by tag, and eventFilter, gridKey and keyDown speak focus, grid moves and list edges.
 */
#include "accounts/receipts/ItemisedReceiptWindow.h"

#include "accounts/receipts/ItemisedReceiptQueries.h"
#include "accounts/receipts/PeriodInputWindow.h"
#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/SelectionLists.h"
#include "core/dialogs/FormDispatcher.h"
#include "core/helpers/Dates.h"
#include "core/helpers/ParamText.h"
#include "core/helpers/TextHelpers.h"
#include "core/speech/Speech.h"
#include "core/helpers/SpokenWords.h"
#include "core/speech/OperatorTalk.h"
#include "core/widgets/SpokenGrid.h"
#include "core/widgets/StandardControlSpeech.h"
#include "platform/AppContext.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "printing/definitions/PrintParameter.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QCompleter>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenlar {

namespace {
Dialogs &dialogs() { return AppContext::instance().dialogs(); }
// Indexed by tag minus one; tags 1 to 4 are also the format numbers given to FormatYmdByNo.
const QStringList kDateFormatCaptions = {QStringLiteral("1 西暦(2013年10月20日)"), QStringLiteral("2 元号年(平成25年10月20日)"),
                                         QStringLiteral("3 西暦(2013/10/20)"), QStringLiteral("4 元号年(H25/10/20)")};
} // namespace

TmeisairyosyuViewF::TmeisairyosyuViewF(const ItemisedRun &run, const WindowContext &context, QWidget *parent)
    : SpokenDialog(QStringLiteral("meisairyosyuViewF"), QStringLiteral("明細付領収書"), parent)
    , m_context(context)
{
    StopSpeech();
    setWindowState(Qt::WindowMaximized);
    // Format 1 is used for the grid dates until a date format item is chosen.
    m_dateFormat = 1;
    m_from = run.from;
    m_to = run.to;
    m_printDate = run.printDate;
    buildControls();

    // The print date is first shown in format 1.
    Edit2->setText(FormatYmdByNo(m_printDate, 1));
    const QList<ItemisedPatient> patients = ParsePatientList(run.patientList);
    {
        // Blocking the signals keeps the fill and the first selection from reaching
        // currentRowChanged, which would draw and speak a patient before the grid and m_receipts
        // are ready.
        const QSignalBlocker block(ListBox1);
        for (const ItemisedPatient &p : patients)
            ListBox1->addItem(p.name);
        if (ListBox1->count() > 0)
            ListBox1->setCurrentRow(0);
    }
    setWindowTitle(ItemisedListCaption(m_from, m_to));
    paintColours(ListBox1);
    paintColours(Edit1);
    paintColours(ComboBox1);

    // Loaded before receipts because ItemisedReceiptQueries builds each treatment text from these
    // lists.
    LoadEtcLists();
    LoadMlistbLists(false);
    GridSet();
    // An empty current text becomes item 0 and, since empty lines are dropped, nothing else
    // matches it, so the box starts empty.
    comboset(QString());
    // Every patient's lines are read once here; later redraws use only m_receipts.
    m_receipts = ItemisedReceiptQueries(m_context.session).receipts(patients, m_from, m_to);
    MesaiHyoji(1);
    ListBox1->setFocus();
}

void TmeisairyosyuViewF::buildControls()
{
    MainMenu1 = new QMenuBar(this);
    QMenu *file = MainMenu1->addMenu(QStringLiteral("ファイル(&F)"));
    // Tags 5 and 6 print on A4 or B5; every other tag goes to FileClick.
    auto add = [this](QMenu *menu, const QString &caption, int tag) {
        QAction *a = menu->addAction(caption);
        a->setData(tag);
        connect(a, &QAction::triggered, this, [this, tag] {
            if (tag == 5 || tag == 6)
                insatuclick(tag);
            else
                FileClick(tag);
        });
        return a;
    };
    QMenu *dates = file->addMenu(QStringLiteral("印刷日表示設定"));
    for (int tag = 1; tag <= 4; ++tag)
        add(dates, kDateFormatCaptions.at(tag - 1), tag);
    QMenu *print = file->addMenu(QStringLiteral("印刷"));
    add(print, QStringLiteral("A4印刷"), 5);
    add(print, QStringLiteral("B5印刷"), 6);
    add(file, QStringLiteral("終了(&X)"), 99);
    QMenu *editMenu = MainMenu1->addMenu(QStringLiteral("編集"));
    add(editMenu, QStringLiteral("但し書きリスト編集"), 10);

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(QStringLiteral("患者のリスト"));
    QFont listFont = ListBox1->font();
    // The settings' font height is applied only when it is positive.
    if (m_context.settings.fontHeight > 0)
        listFont.setPixelSize(m_context.settings.fontHeight);
    ListBox1->setFont(listFont);

    Grid1 = new SpokenGrid(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setAccessibleName(QStringLiteral("詳細"));
    Grid1->setSpeaksMoves(false);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->verticalHeader()->setVisible(false);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Typed provisos are used as the box's current text but never added to its items.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setAccessibleName(QStringLiteral("但し書き"));
    // What the box fills in after a typed character is said, as it is
    // seen: the operator hears the proviso the box now holds.
    if (QCompleter *completer = ComboBox1->completer())
        connect(completer, qOverload<const QString &>(&QCompleter::highlighted), this, [this](const QString &text) {
            // Completions are said only while the box has focus.
            if (ComboBox1->hasFocus())
                say(text);
        });
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Edit1->setAccessibleName(QStringLiteral("合計金額"));
    Edit1->setAlignment(Qt::AlignRight);
    Edit2 = new QLineEdit(this);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setAccessibleName(QStringLiteral("印刷日"));
    Edit2->setAttribute(Qt::WA_InputMethodEnabled, false);

    Button1 = new QPushButton(QStringLiteral("A4印刷"), this);
    Button4 = new QPushButton(QStringLiteral("B5印刷"), this);
    Button2 = new QPushButton(QStringLiteral("日付に戻る"), this);
    Button3 = new QPushButton(QStringLiteral("閉じる"), this);
    const QList<QPair<QPushButton *, QString>> buttons = {
        {Button1, QStringLiteral("Button1")}, {Button4, QStringLiteral("Button4")},
        {Button2, QStringLiteral("Button2")}, {Button3, QStringLiteral("Button3")}};
    for (const auto &[b, name] : buttons) {
        b->setObjectName(name);
        b->setAccessibleName(b->text());
        b->setAutoDefault(false);
    }
    connect(Button1, &QPushButton::clicked, this, [this] { insatuclick(5); });
    connect(Button4, &QPushButton::clicked, this, [this] { insatuclick(6); });
    connect(Button2, &QPushButton::clicked, this, [this] { close(); });
    // 閉じる answers true to the caller before closing; 日付に戻る closes with no answer.
    connect(Button3, &QPushButton::clicked, this, [this] {
        answerCaller(true);
        close();
    });
    connect(ListBox1, &QListWidget::currentRowChanged, this, [this](int row) {
        // A row of -1 means no selection and draws nothing; the 1-based patient number is row plus
        // one.
        if (row < 0)
            return;
        MesaiHyoji(row + 1);
        say(ListBox1->item(row)->text());
    });
    for (QWidget *w : std::initializer_list<QWidget *>{ListBox1, Grid1, ComboBox1, Edit1, Edit2, Button1, Button2,
                                                       Button3, Button4})
        w->installEventFilter(this);

    auto *fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("但し書き"), this), 0, 0);
    fields->addWidget(ComboBox1, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("合計金額"), this), 1, 0);
    fields->addWidget(Edit1, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("印刷日"), this), 2, 0);
    fields->addWidget(Edit2, 2, 1);
    auto *buttonRow = new QHBoxLayout;
    for (QPushButton *b : {Button1, Button4, Button2, Button3})
        buttonRow->addWidget(b);
    auto *right = new QVBoxLayout;
    right->addWidget(Grid1, 1);
    right->addLayout(fields);
    right->addLayout(buttonRow);
    auto *main = new QHBoxLayout;
    main->addWidget(ListBox1);
    main->addLayout(right, 1);
    auto *outer = new QVBoxLayout(this);
    outer->setMenuBar(MainMenu1);
    outer->addLayout(main);
}

void TmeisairyosyuViewF::GridSet()
{
    paintColours(Grid1);
    QFont font = Grid1->font();
    font.setPixelSize(25);
    Grid1->setFont(font);
    Grid1->setColumnCount(4);
    Grid1->setHorizontalHeaderLabels(
        {QStringLiteral("No"), QStringLiteral("日付"), QStringLiteral("治療項目"), QStringLiteral("金額")});
    Grid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    const QList<int> widths = {50, 170, 250, 90};
    for (int c = 0; c < widths.size(); ++c)
        Grid1->setColumnWidth(c, widths.at(c));
    Grid1->verticalHeader()->setDefaultSectionSize(32);
}

int TmeisairyosyuViewF::currentPatient() const
{
    // No selection counts as the first patient.
    return qMax(0, ListBox1->currentRow()) + 1;
}

void TmeisairyosyuViewF::MesaiHyoji(int n)
{
    // The grid is cut to one empty row first, so a patient number outside m_receipts leaves a
    // blank grid and a total of 0.
    Grid1->setRowCount(1);
    Grid1->clearContents();
    if (n < 1 || n > m_receipts.size()) {
        Edit1->setText(FormatThousands(0, true));
        return;
    }
    const ItemisedReceipt &r = m_receipts.at(n - 1);
    // A patient without lines still gets one empty row.
    Grid1->setRowCount(qMax(1, int(r.lines.size())));
    const Qt::Alignment aligns[4] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignCenter, Qt::AlignLeft | Qt::AlignVCenter,
                                     Qt::AlignRight | Qt::AlignVCenter};
    for (int i = 0; i < r.lines.size(); ++i) {
        const QStringList cells = ItemisedGridRow(i + 1, r.lines.at(i), m_dateFormat);
        for (int c = 0; c < cells.size(); ++c) {
            // Grid cells count data rows from 1, the model's alignment rows from 0.
            Grid1->setCell(c, i + 1, cells.at(c));
            Grid1->gridModel()->setValue(i, c, Qt::TextAlignmentRole, int(aligns[c]));
        }
    }
    Grid1->setRecordCount(r.lines.size());
    // The cursor goes to column 0 of the first data row.
    Grid1->setGridCursor(0, 1);
    Edit1->setText(r.totalText());
}

void TmeisairyosyuViewF::comboset(const QString &current)
{
    // The file is looked up in the program folder without regard to case; when it is missing the
    // box keeps the items it had.
    const QString path = findFileNoCase(AD4->programFolder(), QStringLiteral("但し書き.txt"));
    if (!QFileInfo(path).isFile())
        return;
    QStringList lines;
    for (const QString &line : SplitLines(readSystemTextFile(path)))
        if (!line.isEmpty())
            lines << line;
    const ProvisoItems p = ProvisoChoices(current, lines);
    ComboBox1->clear();
    ComboBox1->addItems(p.items);
    ComboBox1->setCurrentIndex(p.selected);
}

void TmeisairyosyuViewF::insatuclick(int tag)
{
    // A print date typed and not yet taken is taken first.
    if (Edit2->isModified() && !insatubiSet())
        return;
    const QString paper = ItemisedPaper(tag);
    int idno = 0;
    QString memo1;
    // idno and memo1 are filled through their references; an idno of 0 or less means the paper has
    // no print settings.
    AD4->Setjyohosyutoku(QStringLiteral("印刷設定"), kItemisedPrintKind, paper, idno, memo1);
    if (idno <= 0) {
        dialogs().message(paper + QStringLiteral("の明細付領収書の印刷設定がありません。"), words::Confirm);
        return;
    }
    // Every patient of the run is printed, not only the selected one, with the box's current text,
    // typed or chosen, as proviso.
    StartPrintJob(ItemisedPrintParameter(idno, paper), ItemisedRecordData(m_receipts, Edit2->text(), ComboBox1->currentText()));
}

void TmeisairyosyuViewF::FileClick(int tag)
{
    if (tag >= 1 && tag <= 4) {
        m_dateFormat = tag;
        // Both the print date and the grid dates take the new format; clearing the modified flag
        // keeps the reformatted text from being taken as a typed date.
        Edit2->setText(FormatYmdByNo(m_printDate, tag));
        Edit2->setModified(false);
        MesaiHyoji(currentPatient());
        say(QStringLiteral("日付の形式を") + kDateFormatCaptions.at(tag - 1) + QStringLiteral("に変更しました。"));
    } else if (tag == 10) {
        // The list is reloaded only when the word list editor returns true, and the current text
        // is kept as item 0.
        if (AD4->Tangohensyu(QStringLiteral("但し書き")))
            comboset(ComboBox1->currentText());
    } else if (tag == 99) {
        close();
    }
}

bool TmeisairyosyuViewF::insatubiSet()
{
    const int d = ReadDateText(Edit2->text());
    if (d < 1) {
        // m_checking stays set while the message box has focus, so the resulting focus-out of
        // Edit2 does not run this check again.
        m_checking = true;
        dialogs().message(QStringLiteral("日付エラー"), words::Confirm);
        m_checking = false;
        Edit2->setFocus();
        return false;
    }
    // An accepted date is always shown in 年月日 form, whatever the chosen format, and becomes the
    // new m_printDate.
    Edit2->setText(FormatYmd(d, QStringLiteral("年月日")));
    Edit2->setModified(false);
    m_printDate = d;
    return true;
}

QStringList TmeisairyosyuViewF::titles() const
{
    QStringList t;
    // Row 0 of the grid holds the column titles.
    for (int c = 0; c < 4; ++c)
        t << Grid1->cell(c, 0);
    return t;
}

QStringList TmeisairyosyuViewF::rowCells(int row) const
{
    QStringList cells;
    for (int c = 0; c < 4; ++c)
        cells << Grid1->cell(c, row);
    return cells;
}

void TmeisairyosyuViewF::GridYmiage(const QString &prefix, int row, int startColumn)
{
    say(ItemisedRowSpeech(prefix, titles(), rowCells(row), startColumn));
}

bool TmeisairyosyuViewF::gridKey(QKeyEvent *event)
{
    // Row 0 holds the titles, so the row is at least 1; last is gridRowCount minus one, at least
    // 1, so a count of 4 gives 3.
    const int row = qMax(1, Grid1->gridRow());
    const int column = qMax(0, Grid1->gridColumn());
    const int last = qMax(1, Grid1->gridRowCount() - 1);
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    auto cellText = [this](const QString &prefix, int c, int r) {
        // Same rule as ItemisedRowSpeech: columns 0 and 1 by cell, later columns by title and
        // cell.
        return c <= 1 ? prefix + u' ' + Grid1->cell(c, r) : prefix + u' ' + Grid1->cell(c, 0) + u' ' + Grid1->cell(c, r);
    };
    switch (event->key()) {
    case Qt::Key_Up:
        // At an edge the key is consumed and the edge word and current row are said; otherwise the
        // target row is said and false lets the grid move.
        if (row <= 1) {
            GridYmiage(words::TopEdge, row, column);
            return true;
        }
        GridYmiage(QString(), row - 1, column);
        return false;
    case Qt::Key_Down:
        if (row >= last) {
            GridYmiage(words::BottomEdge, row, column);
            return true;
        }
        GridYmiage(QString(), row + 1, column);
        return false;
    case Qt::Key_Left:
        if (column <= 0) {
            say(cellText(words::LeftEdge, column, row));
            return true;
        }
        say(cellText(QString(), column - 1, row));
        return false;
    case Qt::Key_Right:
        if (column >= 3) {
            say(cellText(words::RightEdge, column, row));
            return true;
        }
        say(cellText(QString(), column + 1, row));
        return false;
    case Qt::Key_Home:
        if (ctrl) {
            // Ctrl+Home goes to column 0 of the first data row.
            Grid1->setGridCursor(0, 1);
            say(words::LeftEdge + Grid1->cell(0, 1));
        } else {
            Grid1->setGridCursor(0, row);
            // On row 1 the column title is left out.
            say(row == 1 ? words::LeftEdge + Grid1->cell(0, row)
                           : words::LeftEdge + Grid1->cell(0, 0) + u' ' + Grid1->cell(0, row));
        }
        return true;
    case Qt::Key_End: {
        // Ctrl+End goes to the last row, End alone stays on the current row; both land on column
        // 3.
        const int target = ctrl ? last : row;
        Grid1->setGridCursor(3, target);
        say(words::RightEdge + Grid1->cell(3, 0) + u' ' + Grid1->cell(3, target));
        return true;
    }
    default:
        return false;
    }
}

bool TmeisairyosyuViewF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    if (closeAndHelpKeys(event))
        return true;
    if (receiver == Edit2 && isEnterKey(event)) {
        // Enter on the print date is always consumed; it speaks only when a changed date is
        // accepted.
        if (Edit2->isModified() && insatubiSet())
            say(QStringLiteral("印刷日 ") + Edit2->text());
        return true;
    }
    if (receiver == Grid1)
        return gridKey(event);
    if (receiver == ListBox1 && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        // An arrow that finds no other patient (a list of one) says the edge
        // and the patient it stays on.
        const bool down = event->key() == Qt::Key_Down;
        const int row = ListBox1->currentRow();
        // An empty list never counts as an edge; a row of -1 reads item 0.
        if (ListBox1->count() > 0 && (down ? row >= ListBox1->count() - 1 : row <= 0)) {
            say((down ? words::BottomEdge : words::TopEdge) + ListBox1->item(qMax(0, row))->text());
            return true;
        }
    }
    // Every other key goes on to the widget.
    return false;
}

bool TmeisairyosyuViewF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        // The first control entered is said after the window's name.
        const auto named = [this](const QString &words) {
            if (m_named)
                return words;
            m_named = true;
            return ItemisedListSpokenCaption(m_from, m_to) + QStringLiteral("　") + words;
        };
        if (watched == ListBox1) {
            StopSpeech();
            say(named(QStringLiteral("患者のリスト ")
                      + (ListBox1->currentItem() ? ListBox1->currentItem()->text() : QString())));
        } else if (watched == Grid1) {
            // The grid says its current row from the current column on, with the row at least 1
            // and the column at least 0.
            GridYmiage(named(QStringLiteral("詳細")), qMax(1, Grid1->gridRow()), qMax(0, Grid1->gridColumn()));
        } else if (auto *b = qobject_cast<QPushButton *>(watched)) {
            StopSpeech();
            say(named(b->text() + QStringLiteral("の 確認")));
        } else if (watched == ComboBox1 || watched == Edit1 || watched == Edit2) {
            const QString name = static_cast<QWidget *>(watched)->accessibleName();
            const QString text = watched == ComboBox1 ? ComboBox1->currentText() : static_cast<QLineEdit *>(watched)->text();
            say(named(name + QStringLiteral("の 文字入力 ") + text));
        }
    } else if (event->type() == QEvent::FocusOut && watched == Edit2 && !closing() && !m_checking) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (spokenwindow::operatorMovedFocus(reason))
            insatubiSet();
    }
    // The event always goes on to SpokenDialog's filter.
    return SpokenDialog::eventFilter(watched, event);
}

} // namespace quenlar
