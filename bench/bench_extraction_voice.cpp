// The detailed extraction as the operator hears it, on each engine: the
// conditions window driven by its keys (施術, 1990/1/1–2030/12/31, F5) with a
// voice that writes down when each line was said, on every treatment of the
// generated practice. The figures: the longest silence from F5 to the list
// (goal under 10 s; the start within 1 s), the time from Esc to
// "抽出を中止しました" at moments through the run (goal under 1 s; the stage
// is what was last heard), the time to close the window after the run
// (goal under 1 s), the growth of the practice's database file by the
// run, and the process's peak memory (the first engine's included in the
// second's). The lines of the whole run are printed with their times.
//
//   bench_extraction_voice [--scale F[,F...]] [--runs N] [--pg-host H] [--pg-port P] [--pg-user U]

#include "bench/BenchCompare.h"

#include "core/data/FieldDefinitions.h"
#include "core/dialogs/FormDispatcher.h"
#include "records/extraction/ExtractionConditionsWindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTimer>

#include <sys/resource.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace quenlar;
using namespace quenlar::bench;

namespace {

const QString kWork = QStringLiteral("tyusyutu_1");
const QString kGivenUp = QStringLiteral("抽出を中止しました");

// The voice that notes when each line was said.
class TimedVoice final : public SpeechOutput
{
public:
    TimedVoice() { clock.start(); }
    void speak(const QString &text) override { lines << qMakePair(clock.elapsed(), text); }
    void stop() override {}

    QElapsedTimer clock;
    QList<QPair<qint64, QString>> lines;
};

TimedVoice *g_voice = nullptr;
qint64 g_listAt = -1;

std::unique_ptr<TM_TyusyutuInputF> conditionsWindow()
{
    auto w = std::make_unique<TM_TyusyutuInputF>();
    w->show();
    auto *kind = w->findChild<QComboBox *>(QStringLiteral("ComboBox1"));
    kind->setCurrentIndex(2); // treatments
    w->findChild<QLineEdit *>(QStringLiteral("timeline"))->setText(QStringLiteral("1990/1/1"));
    w->findChild<QLineEdit *>(QStringLiteral("timeline_2"))->setText(QStringLiteral("2030/12/31"));
    return w;
}

void pressF5(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

qint64 fileSize(DbSession &s)
{
    if (s.isPostgres())
        return 0;
    QSqlQuery list = s.exec(QStringLiteral("PRAGMA database_list"));
    while (list.next())
        if (list.value(1).toString() == u"main")
            return QFileInfo(list.value(2).toString()).size() + QFileInfo(list.value(2).toString() + "-wal").size();
    return 0;
}

// What was said from F5 (at start) to the list: the longest silence and
// when the start was said; the run's whole time.
struct Heard {
    qint64 longestGap = 0;
    qint64 startSaid = -1;
    qint64 total = 0;
    qint64 closing = 0;
    qint64 grown = 0;
};

Heard wholeRun(DbSession &s)
{
    Heard heard;
    auto w = conditionsWindow();
    const qint64 sizeBefore = fileSize(s);
    g_voice->lines.clear();
    g_listAt = -1;
    const qint64 start = g_voice->clock.elapsed();
    pressF5(w.get());
    const qint64 end = g_listAt >= 0 ? g_listAt : g_voice->clock.elapsed();
    heard.total = end - start;
    qint64 last = start;
    for (const auto &[at, text] : std::as_const(g_voice->lines)) {
        if (at > end)
            break;
        out() << QStringLiteral("    %1  %2").arg(ms(at - start), 10).arg(text) << Qt::endl;
        if (heard.startSaid < 0 && text.startsWith(QStringLiteral("抽出を開始")))
            heard.startSaid = at - start;
        heard.longestGap = qMax(heard.longestGap, at - last);
        last = at;
    }
    heard.longestGap = qMax(heard.longestGap, end - last);
    heard.grown = fileSize(s) - sizeBefore;
    QElapsedTimer closing;
    closing.start();
    w->close();
    w.reset();
    heard.closing = closing.elapsed();
    return heard;
}

// Esc posted after delay ms: the time to the giving up said, and what was
// heard last before the Esc.
QPair<qint64, QString> givenUpAfter(qint64 delay)
{
    auto w = conditionsWindow();
    g_voice->lines.clear();
    std::atomic<qint64> postedAt{-1};
    QWidget *target = w.get();
    std::thread escape([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        postedAt = g_voice->clock.elapsed();
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    });
    pressF5(w.get());
    escape.join();
    QString stage = QStringLiteral("(nothing heard)");
    for (const auto &[at, text] : std::as_const(g_voice->lines)) {
        if (text == kGivenUp)
            return {at - postedAt, stage};
        if (at <= postedAt)
            stage = text;
    }
    return {-1, QStringLiteral("ended before the Esc")};
}

// A figure beside its goal, an absolute time.
void goalLine(const QString &what, qint64 figure, qint64 goalMs)
{
    out() << QStringLiteral("  %1 %2  goal under %3: %4")
                 .arg(what, -52)
                 .arg(ms(figure), -10)
                 .arg(ms(goalMs), figure <= goalMs ? QStringLiteral("met") : QStringLiteral("MISSED"))
          << Qt::endl;
}

qint64 peakMemory()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

void measure(int runs)
{
    TAD4 dataModule;
    if (!connectProgram(dataModule))
        return;
    kihon.extractionWorkTable = kWork;
    for (mmc &f : TeigiGdat[3].fields)
        f.extraction = f.fieldName == u"timeline";
    FormDispatcher::instance().registerForm(QStringLiteral("抽出一覧表"), [] {
        g_listAt = g_voice->clock.elapsed();
        auto *w = new QWidget;
        QTimer::singleShot(0, w, &QWidget::close);
        return w;
    });
    DbSession &s = dataModule.session();
    try {
        QList<Heard> heard;
        for (int i = 0; i < runs; ++i)
            heard << wholeRun(s);
        const Heard &h = heard.last();
        qint64 longest = 0;
        qint64 closing = 0;
        for (const Heard &one : std::as_const(heard)) {
            longest = qMax(longest, one.longestGap);
            closing = qMax(closing, one.closing);
        }
        out() << QStringLiteral("  run F5 to list %1; start said after %2 (goal under 1 s: %3)")
                     .arg(ms(h.total), ms(h.startSaid))
                     .arg(h.startSaid >= 0 && h.startSaid < 1000 ? QStringLiteral("met") : QStringLiteral("MISSED"))
              << Qt::endl;
        goalLine(QStringLiteral("longest silence from F5 to the list"), longest, 10000);
        goalLine(QStringLiteral("closing the window after the run"), closing, 1000);
        out() << QStringLiteral("    the practice's file grew by %1 MB").arg(double(h.grown) / (1 << 20), 0, 'f', 1)
              << Qt::endl;
        for (const double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
            const auto [answer, stage] = givenUpAfter(qint64(h.total * share));
            if (answer < 0) {
                out() << QStringLiteral("  Esc at %1 of the run: %2").arg(share).arg(stage) << Qt::endl;
                continue;
            }
            goalLine(QStringLiteral("Esc at %1 of the run (after \"%2\")").arg(share).arg(stage), answer, 1000);
        }
    } catch (const DatabaseError &e) {
        out() << "  failed: " << e.message() << Qt::endl;
    }
    out() << QStringLiteral("  peak memory %1 MB").arg(double(peakMemory()) / (1 << 20), 0, 'f', 0) << Qt::endl;
    AD4 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv, QStringLiteral("The detailed extraction as heard: silences, Esc and closing."),
                         QStringLiteral("runs of the whole extraction"), QStringLiteral("1"));
    g_voice = program.services().speech(std::make_unique<TimedVoice>());
    const int runs = runCount(program.parser);
    runOnScales(program.parser, QStringLiteral("bench_extraction_voice"), [runs](double) { measure(runs); });
    return 0;
}
