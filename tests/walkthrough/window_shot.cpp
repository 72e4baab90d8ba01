// Whether a window was painted, for the walk-throughs. Under a window that
// was never painted the screen keeps what lay there before it opened (the
// server copies that in under a compositor too), and a black box is no
// more painted: a shot of the screen taken just before the key that opens
// it tells the window's own pixels from those.
//
//   window_shot BEFORE_PNG               saves the screen as it is now
//   window_shot BEFORE_PNG X Y W H       a window's place now against the
//       shot: prints "WxH: N colours, P% as before"; exits 0 when it holds
//       more than one colour and is mostly unlike the shot (painted), 1 if not

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QSet>

#include <cstdio>

namespace {

QImage screenNow()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() == 2)
        return screenNow().save(args.at(1)) ? 0 : 2;
    if (args.size() != 6)
        return 2;
    const QRect rect(args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt());
    const QImage now = screenNow();
    QImage before(args.at(1));
    before = before.convertToFormat(QImage::Format_RGB32);
    if (now.isNull() || before.size() != now.size() || rect.isEmpty() || !now.rect().contains(rect))
        return 2;
    QSet<QRgb> colours;
    qint64 same = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(now.constScanLine(y));
        const auto *old = reinterpret_cast<const QRgb *>(before.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            colours.insert(line[x]);
            same += line[x] == old[x];
        }
    }
    const int percent = int(same * 100 / (qint64(rect.width()) * rect.height()));
    std::printf("%dx%d: %d colours, %d%% as before\n", rect.width(), rect.height(), int(colours.size()), percent);
    // Part of the place changes beneath an unpainted window too (a menu
    // open in the shot closes, the window beneath is no longer active): a
    // window never painted stays over 80% as before, a painted one of
    // these small windows at half or less.
    return colours.size() > 1 && percent < 70 ? 0 : 1;
}
