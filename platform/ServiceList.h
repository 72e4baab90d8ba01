#pragma once
// The services of this computer as systemd knows them. The setup asks for
// the database server's unit through a lister, so tests hand it a fake.

#include <QString>
#include <QStringList>

namespace quenlar {

class ServiceLister {
public:
    virtual ~ServiceLister() = default;
    // Names of every service unit in any state, without ".service", in the
    // order systemd gives them; empty when systemd cannot be asked.
    virtual QStringList serviceNames() = 0;
};

// Asks "systemctl list-units --type=service --all --plain".
class SystemdServiceLister : public ServiceLister {
public:
    QStringList serviceNames() override;
};

// The unit names of systemctl's plain listing (header, legend and the
// bullet some versions put in front of a failed unit are skipped).
QStringList parseSystemctlUnits(const QString &output);

// The service list as a comma list (what the setup's data module hands on).
QString serviceListText(ServiceLister &lister);

} // namespace quenlar
