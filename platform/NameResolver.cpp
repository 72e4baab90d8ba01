// The real name resolver: getaddrinfo / getnameinfo (IPv4, as the callers
// expect dotted addresses).

#include "platform/AppContext.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace quenlar {

namespace {

// Resolves names through the C library; neither method keeps state between calls.
class GetaddrinfoResolver final : public NameResolver {
public:
    QStringList lookupIPv4(const QString &hostName) override
    {
        QStringList addresses;
        // An empty name gives an empty list without calling getaddrinfo.
        const QByteArray name = hostName.toUtf8();
        if (name.isEmpty())
            return addresses;
        addrinfo hints;
        std::memset(&hints, 0, sizeof hints);
        hints.ai_family = AF_INET;
        // Asking for one socket type cuts the entries returned per address; the contains check
        // below drops any repeats that remain.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *list = nullptr;
        // On failure there is no list to free, and the empty result stands for "not found".
        if (getaddrinfo(name.constData(), nullptr, &hints, &list) != 0 || !list)
            return addresses;
        for (addrinfo *entry = list; entry; entry = entry->ai_next) {
            if (entry->ai_family != AF_INET || !entry->ai_addr)
                continue;
            char text[INET_ADDRSTRLEN] = {};
            const auto *in = reinterpret_cast<const sockaddr_in *>(entry->ai_addr);
            if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
                const QString dotted = QString::fromLatin1(text);
                if (!addresses.contains(dotted))
                    addresses << dotted;
            }
        }
        // Freed only after the loop, as every entry's address is read from the list.
        freeaddrinfo(list);
        return addresses;
    }

    QString reverseLookup(const QString &dottedAddress) override
    {
        sockaddr_in address;
        std::memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        // Anything but a valid dotted IPv4 address gives an empty name.
        if (inet_pton(AF_INET, dottedAddress.toLatin1().constData(), &address.sin_addr) != 1)
            return QString();
        char host[NI_MAXHOST] = {};
        // NI_NAMEREQD makes an address without a name fail, so the caller gets an empty string
        // instead of the address echoed back as text.
        if (getnameinfo(reinterpret_cast<const sockaddr *>(&address), sizeof address, host, sizeof host,
                        nullptr, 0, NI_NAMEREQD) != 0)
            return QString();
        return QString::fromUtf8(host);
    }
};

} // namespace

std::unique_ptr<NameResolver> makeGetaddrinfoResolver() { return std::make_unique<GetaddrinfoResolver>(); }

} // namespace quenlar
