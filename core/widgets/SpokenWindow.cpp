#include "core/widgets/SpokenWindow.h"

#include "core/data/ComputerSettings.h"
#include "core/speech/Speech.h"
#include "core/widgets/ChildKeyHook.h"
#include "core/widgets/SpokenGrid.h"
#include "platform/KeyCodes.h"

#include <QApplication>
#include <QKeyEvent>

namespace quenlar::spokenwindow {

void start(QWidget *window, const QString &objectName, OkFlag okFlag)
{
    StopSpeech();
    window->setObjectName(objectName);
    if (okFlag == OkFlag::Clear)
        kihon.okFlag = false;
}

QString exchangeText()
{
    return ExchangeString;
}

void clearExchangeText()
{
    ExchangeString.clear();
}

void hookKeys(QWidget *window, std::function<bool(QWidget *, QKeyEvent *)> handler)
{
    installChildKeyHandler(window, std::move(handler));
}

namespace {

HelpOpener &helpOpener()
{
    static HelpOpener opener;
    return opener;
}

} // namespace

void setHelpOpener(HelpOpener opener)
{
    helpOpener() = std::move(opener);
}

bool closeAndHelpKeys(QWidget *window, const QString &helpTopic, QKeyEvent *event)
{
    const int key = windowsVirtualKey(*event);
    if (key == VK_ESCAPE) {
        window->close();
        return true;
    }
    if (key == VK_F1) {
        if (const HelpOpener &opener = helpOpener())
            opener(helpTopic);
        return true;
    }
    return false;
}

bool operatorMovedFocus(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
        && reason != Qt::MenuBarFocusReason;
}

bool holdsFocus(const QObject *control)
{
    return control && control == QApplication::focusWidget();
}

void paintColours(QWidget *control)
{
    PaintSchemeColours(control);
}

void enlargeGrid(QTableView *grid)
{
    ApplyEnlargementToGrid(grid);
}

} // namespace quenlar::spokenwindow
