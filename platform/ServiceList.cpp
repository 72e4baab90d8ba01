/*
 * Lists systemd service units by running systemctl and keeping, from each output line, the first
 * word when it ends in ".service", minus that ending; the names can then be joined into one comma
 * list.
 */
#include "platform/ServiceList.h"

#include <QProcess>

namespace quenlar {

QStringList parseSystemctlUnits(const QString &output)
{
    QStringList names;
    const QStringList lines = output.split(u'\n');
    for (QString line : lines) {
        line = line.trimmed();
        // A failed unit is marked with a bullet in front of its name.
        if (line.startsWith(QChar(0x25CF)) || line.startsWith(u'*'))
            line = line.mid(1).trimmed();
        // Only the first word is the unit; header and legend lines have no such word ending in
        // ".service" and are skipped.
        const QString unit = line.section(u' ', 0, 0);
        if (!unit.endsWith(QLatin1String(".service")))
            continue;
        // sizeof counts the closing null, so this drops the 8 letters of ".service": "db.service"
        // gives "db".
        names << unit.chopped(int(sizeof(".service") - 1));
    }
    return names;
}

QStringList SystemdServiceLister::serviceNames()
{
    QProcess process;
    process.start(QStringLiteral("systemctl"),
                  {QStringLiteral("list-units"), QStringLiteral("--type=service"), QStringLiteral("--all"),
                   QStringLiteral("--plain"), QStringLiteral("--no-legend"), QStringLiteral("--no-pager")});
    // Waits at most 10 seconds; a timeout or crash gives an empty list, the same as having no
    // systemd.
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return parseSystemctlUnits(QString::fromUtf8(process.readAllStandardOutput()));
}

QString serviceListText(ServiceLister &lister)
{
    return lister.serviceNames().join(u',');
}

} // namespace quenlar
