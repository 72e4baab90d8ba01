#include "records/csvimport/CsvImportWindow.h"

#include "records/csvimport/CsvImportQueries.h"
#include "records/datatable/DataTableWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/data/DataModule.h"
#include "core/data/FieldDefinitions.h"
#include "core/helpers/ParamText.h"
#include "core/widgets/BackupProgress.h"
#include "core/speech/Speech.h"
#include "platform/AppContext.h"
#include "platform/db/DatabaseError.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quenlar {

using namespace csvimport;

namespace {

const QString kCaption = QStringLiteral("確認");
const QStringList kGridTitles = {QStringLiteral("取り込み元"), QStringLiteral("取り込み先")};
// Rows from which an import shows and speaks its progress.
constexpr int kProgressRows = 500;

QPushButton *button(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setAccessibleName(caption);
    return b;
}

} // namespace

TCSVInportF *TCSVInportF::open(const QString &fileName, int kind, QWidget *parent)
{
    CsvFile file = readCsvFile(fileName);
    if (!file.ok()) {
        StopSpeech();
        AppContext::instance().dialogs().message(file.error, kCaption);
        return nullptr;
    }
    return new TCSVInportF(fileName, kind, std::move(file), parent);
}

TCSVInportF::TCSVInportF(const QString &fileName, int kind, CsvFile file, QWidget *parent)
    : SpokenMainWindow(QStringLiteral("CSVInportF"), QStringLiteral("CSVインポート"), OkFlag::Keep, parent)
    , m_fileName(fileName)
    , m_kind(kind)
    , m_file(std::move(file))
{
    StopSpeech();
    m_table = kind >= 1 && kind <= kDefinitionWindowCount && !TeigiGdat[kind].tableName.isEmpty()
                  ? TeigiGdat[kind].tableName
                  : DefinitionTableOfWindow(kind);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *top = new QHBoxLayout;
    auto *label = new QLabel(QStringLiteral("１行目"), central);
    m_combo = new QComboBox(central);
    m_combo->setObjectName(QStringLiteral("ComboBox1"));
    m_combo->setAccessibleName(QStringLiteral("１行目"));
    m_combo->addItems({QStringLiteral("項目名なし"), QStringLiteral("項目名あり")});
    label->setBuddy(m_combo);
    top->addWidget(label);
    top->addWidget(m_combo);
    top->addStretch();
    layout->addLayout(top);

    m_grid = new QTableWidget(0, 3, central);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setAccessibleName(QStringLiteral("取り込み設定"));
    m_grid->setHorizontalHeaderLabels(kGridTitles + QStringList{QString()});
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    m_grid->setColumnWidth(0, 200);
    m_grid->setColumnWidth(1, 200);
    m_grid->setColumnHidden(2, true);
    m_grid->setAttribute(Qt::WA_InputMethodEnabled, false);
    QFont font = m_grid->font();
    font.setPointSize(16);
    m_grid->setFont(font);
    paintColours(m_grid);
    layout->addWidget(m_grid, 1);

    auto *buttons = new QHBoxLayout;
    QPushButton *preview = button(QStringLiteral("取り込みイメージ"), central);
    QPushButton *cancel = button(QStringLiteral("キャンセル"), central);
    QPushButton *import = button(QStringLiteral("データ取り込み"), central);
    buttons->addWidget(preview);
    buttons->addWidget(cancel);
    buttons->addWidget(import);
    layout->addLayout(buttons);
    m_progress = new QProgressBar(central);
    m_progress->setAccessibleName(QStringLiteral("取り込みの進み具合"));
    m_progress->hide();
    layout->addWidget(m_progress);
    setCentralWidget(central);
    connect(preview, &QPushButton::clicked, this, [this] { Button1Click(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { Button1Click(2); });
    connect(import, &QPushButton::clicked, this, [this] { Button1Click(3); });

    QMenu *menu = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    menu->addAction(QStringLiteral("CSVファイルの変更"))->setData(1);
    QAction *run = menu->addAction(QStringLiteral("インポート実行"));
    run->setData(2);
    run->setShortcut(QKeySequence(Qt::Key_F5));
    menu->addAction(QStringLiteral("終了(&X)"))->setData(10);
    connect(menu, &QMenu::triggered, this, [this](QAction *a) { henClick(a->data().toInt()); });

    for (QWidget *w : {static_cast<QWidget *>(m_combo), static_cast<QWidget *>(m_grid)})
        w->installEventFilter(this);
    setTabOrder(m_combo, m_grid);

    m_mapping = Mapping(targetsOfKind(kind), 0);
    GridSet();
    CSVDataHyoji();
    connect(m_combo, &QComboBox::currentIndexChanged, this, [this] { CSVDataHyoji(); });
    resize(640, 480);
}

void TCSVInportF::GridSet()
{
    setWindowTitle(QStringLiteral("CSVインポート (") + m_fileName + u')');
    m_opening = windowTitle();
    const int columns = int(sampleItems(m_file.records).size());
    m_mapping.setColumnCount(0);
    m_mapping.setColumnCount(columns);
    m_grid->setRowCount(columns);
    for (int r = 0; r < columns; ++r) {
        m_grid->setRowHeight(r, 30);
        for (int c = 0; c < 3; ++c)
            m_grid->setItem(r, c, new QTableWidgetItem);
        m_grid->item(r, 1)->setTextAlignment(Qt::AlignCenter);
        showRow(r);
    }
    if (columns > 0)
        m_grid->setCurrentCell(0, 1);
}

void TCSVInportF::showRow(int row)
{
    const Target t = m_mapping.targets().value(m_mapping.targetOf(row));
    m_grid->item(row, 1)->setText(t.title);
    m_grid->item(row, 1)->setData(Qt::UserRole, m_mapping.targetOf(row));
    m_grid->item(row, 2)->setText(t.field);
}

void TCSVInportF::CSVDataHyoji()
{
    const QStringList sample = sampleItems(m_file.records);
    for (int r = 0; r < m_grid->rowCount(); ++r)
        m_grid->item(r, 0)->setText(sample.value(r));
}

bool TCSVInportF::changeFile(const QString &fileName)
{
    CsvFile file = readCsvFile(fileName);
    if (!file.ok()) {
        StopSpeech();
        AppContext::instance().dialogs().message(file.error, kCaption);
        return false;
    }
    m_fileName = fileName;
    m_file = std::move(file);
    GridSet();
    CSVDataHyoji();
    Speak(windowTitle());
    return true;
}

void TCSVInportF::KanrenSentaku(bool backwards)
{
    const int row = m_grid->currentRow();
    if (row < 0)
        return;
    const int chosen = m_mapping.step(row, backwards);
    showRow(row);
    const QString title = m_mapping.targets().value(chosen).title;
    setWindowTitle(QString::number(m_mapping.targets().size()) + u' ' + QString::number(chosen) + title);
    Speak(title);
}

void TCSVInportF::Button1Click(int tag)
{
    if (tag == 2) {
        close();
        return;
    }
    if (!m_mapping.anyAssigned()) {
        StopSpeech();
        AppContext::instance().dialogs().message(QStringLiteral("インポート先が1つも設定されていません"), kCaption);
        return;
    }
    if (tag == 1) {
        auto *sheet = new TCSVKakuninhyoF(m_mapping.titles(),
                                          importRows(m_file.records, m_mapping, m_combo->currentIndex() == 1), this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->exec();
        return;
    }
    StopSpeech();
    if (AppContext::instance().dialogs().question(QStringLiteral("データを取り込みますか"), kCaption)
        == DialogAnswer::Yes)
        if (InportCon())
            close();
}

void TCSVInportF::henClick(int tag)
{
    switch (tag) {
    case 1: {
        QString file = m_fileName;
        if (AppContext::instance().fileChooser().chooseOpenFile(QStringLiteral("CSVデータの取り込み"),
                                                                QStringLiteral("Csv files (*.csv *.CSV)"), file)
            && !file.isEmpty())
            changeFile(file);
        break;
    }
    case 2:
        Button1Click(3);
        break;
    case 10:
        close();
        break;
    default:
        break;
    }
}

bool TCSVInportF::InportCon()
{
    const QList<QStringList> rows = importRows(m_file.records, m_mapping, m_combo->currentIndex() == 1);
    const bool long_ = rows.size() >= kProgressRows;
    BackupAnnouncer announcer;
    QElapsedTimer clock;
    clock.start();
    if (long_) {
        m_progress->setRange(0, 100);
        m_progress->setValue(0);
        m_progress->show();
        Speak(QStringLiteral("データを取り込んでいます。しばらくお待ちください。"));
    }
    int lastPercent = -1;
    auto progress = [&](int done) {
        if (!long_)
            return;
        const int percent = int(qint64(done) * 100 / rows.size());
        if (percent == lastPercent)
            return;
        lastPercent = percent;
        m_progress->setValue(percent);
        m_progress->repaint();
        if (const auto text = announcer.progress(percent, clock.elapsed()))
            Speak(*text);
    };
    try {
        const int n = insertRows(AD4->session(), m_table, m_mapping.fields(), rows, progress);
        m_progress->hide();
        kihon.okFlag = true;
        Speak(QString::number(n) + QStringLiteral("件取り込みました"));
        return true;
    } catch (const DatabaseError &e) {
        m_progress->hide();
        StopSpeech();
        AppContext::instance().dialogs().message(e.message(), kCaption);
        return false;
    }
}

QString TCSVInportF::cellText(int row, int column) const
{
    const QTableWidgetItem *item = m_grid->item(row, column);
    return item ? item->text() : QString();
}

void TCSVInportF::GridYmiage(const QString &prefix, int row, int column)
{
    QString text = prefix;
    for (int c = column; c <= 1; ++c)
        text += u' ' + kGridTitles.at(c) + u' ' + cellText(row, c);
    Speak(text);
}

void TCSVInportF::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    m_combo->setFocus(Qt::OtherFocusReason);
}

bool TCSVInportF::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == m_combo) {
                StopSpeech();
                Speak(m_opening + QStringLiteral(" CSVファイル１行目の　選択 ") + m_combo->currentText());
                m_opening.clear();
            } else if (watched == m_grid) {
                GridYmiage(QString(), std::max(0, m_grid->currentRow()), 0);
            }
        }
    }
    return SpokenMainWindow::eventFilter(watched, event);
}

bool TCSVInportF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    const bool onGrid = receiver == m_grid || m_grid->isAncestorOf(receiver);
    const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const int row = m_grid->currentRow();
    const int column = std::max(0, m_grid->currentColumn());
    const int last = m_grid->rowCount() - 1;
    if (event->key() == Qt::Key_F5) {
        henClick(2);
        return true;
    }
    if (onGrid && row >= 0) {
        switch (event->key()) {
        case Qt::Key_Space:
            if (mods == Qt::NoModifier || mods == Qt::ShiftModifier) {
                KanrenSentaku(mods == Qt::ShiftModifier);
                return true;
            }
            break;
        case Qt::Key_Up:
            GridYmiage(row == 0 ? QStringLiteral("ｳｴﾊｼ ") : QString(), std::max(0, row - 1), 0);
            return false;
        case Qt::Key_Down:
            GridYmiage(row >= last ? QStringLiteral("ｼﾀﾊｼ ") : QString(), std::min(last, row + 1), 0);
            return false;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool left = event->key() == Qt::Key_Left;
            const bool edge = left ? column == 0 : column >= 1;
            const int target = edge ? column : column + (left ? -1 : 1);
            Speak((edge ? (left ? QStringLiteral("ﾋﾀﾞﾘﾊｼ ") : QStringLiteral("ﾐｷﾞﾊｼ ")) : QString())
                  + kGridTitles.at(std::min(target, 1)) + u' ' + cellText(row, std::min(target, 1)));
            if (edge)
                return true;
            m_grid->setCurrentCell(row, target);
            return true;
        }
        default:
            break;
        }
    }
    return closeAndHelpKeys(event);
}

// ---- the preview sheet ------------------------------------------------------

TCSVKakuninhyoF::TCSVKakuninhyoF(const QStringList &titles, const QList<QStringList> &rows, QWidget *parent)
    : SpokenDialog(QStringLiteral("CSVKakuninhyoF"), QStringLiteral("CSVインポート"), OkFlag::Keep, parent)
{
    StopSpeech();
    setWindowTitle(QStringLiteral("CSVデータ確認一覧表 ") + QString::number(rows.size()) + QStringLiteral("件"));
    m_grid = new QTableWidget(int(rows.size()), int(titles.size()) + 1, this);
    m_grid->setObjectName(QStringLiteral("Grid1"));
    m_grid->setAccessibleName(windowTitle());
    m_grid->setHorizontalHeaderLabels(QStringList{QStringLiteral("No")} + titles);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setTabKeyNavigation(false);
    m_grid->verticalHeader()->hide();
    for (int r = 0; r < rows.size(); ++r) {
        auto *number = new QTableWidgetItem(QString::number(r + 1));
        number->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->setItem(r, 0, number);
        for (int c = 0; c < titles.size(); ++c)
            m_grid->setItem(r, c + 1, new QTableWidgetItem(rows.at(r).value(c)));
        if (kihon.rowHeight > 0)
            m_grid->setRowHeight(r, kihon.rowHeight);
    }
    paintColours(m_grid);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    if (!rows.isEmpty())
        m_grid->setCurrentCell(0, 0);
    resize(800, 500);
}

QString TCSVKakuninhyoF::rowSpeech(int row) const
{
    QString text;
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        const QTableWidgetItem *item = m_grid->item(row, c);
        text += u' ' + m_grid->horizontalHeaderItem(c)->text() + u' ' + (item ? item->text() : QString());
    }
    return text;
}

void TCSVKakuninhyoF::FormActivate()
{
    if (m_activated)
        return;
    m_activated = true;
    m_grid->setFocus(Qt::OtherFocusReason);
    Speak(windowTitle() + rowSpeech(std::max(0, m_grid->currentRow())));
}

bool TCSVKakuninhyoF::keyDown(QWidget *receiver, QKeyEvent *event)
{
    const int row = m_grid->currentRow();
    const int last = m_grid->rowCount() - 1;
    if (row >= 0 && event->modifiers() == Qt::NoModifier) {
        if (event->key() == Qt::Key_Up) {
            Speak((row == 0 ? QStringLiteral("ｳｴﾊｼ") : QString()) + rowSpeech(std::max(0, row - 1)));
            return false;
        }
        if (event->key() == Qt::Key_Down) {
            Speak((row >= last ? QStringLiteral("ｼﾀﾊｼ") : QString()) + rowSpeech(std::min(last, row + 1)));
            return false;
        }
    }
    return closeAndHelpKeys(event);
}

void registerCsvImportWindow()
{
    TMainF::setCsvImportFactory([]() -> QWidget * { return TCSVInportF::open(ExchangeString, kihon.handOverNumber); });
}

} // namespace quenlar
