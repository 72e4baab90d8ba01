/*
 * Loads Qt's Japanese translation file into the running application, trying Qt's own translations
 * folder before the Debian one; the installed translator is remembered so later calls return true
 * at once.
 */
#include "platform/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QStringList>
#include <QTranslator>

namespace quenlar {

bool installQtJapaneseTranslations()
{
    // QPointer turns null if the application deletes the translator, which lets a later call load
    // it again.
    static QPointer<QTranslator> installed;
    if (installed)
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Where this Qt looks first, then where Debian puts them.
    const QStringList folders = {QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                                 QStringLiteral("/usr/share/qt6/translations")};
    auto *translator = new QTranslator(app);
    for (const QString &folder : folders) {
        if (translator->load(QStringLiteral("qt_ja"), folder)) {
            QCoreApplication::installTranslator(translator);
            installed = translator;
            return true;
        }
    }
    // Deleted when no folder had the file, so a failed call leaves nothing installed.
    delete translator;
    return false;
}

} // namespace quenlar
