#pragma once
// An HTTPS server on loopback for tests of code that fetches over HTTPS.
// Each server makes its own throwaway certificate for 127.0.0.1 with the
// openssl command; trust() adds that certificate to this test process's
// trusted authorities, so a server never trusted stands for a bad
// certificate. Certificate checks stay on in the client.
//
//   LocalHttpsServer server;
//   QVERIFY2(server.ok(), qPrintable(server.error()));
//   server.trust();
//   server.serve("/a.txt", 200, bytes);       // any other path: 404

#include <QHash>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QFile>

namespace quenlar::test {

class LocalHttpsServer : public QObject
{
public:
    LocalHttpsServer()
    {
        if (!makeCertificate())
            return;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(m_certificate);
        config.setPrivateKey(m_key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(config);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                if (socket->bytesAvailable() > 0)
                    answer(socket);
            }
        });
        if (!m_server.listen(QHostAddress::LocalHost)) {
            m_error = m_server.errorString();
            return;
        }
        m_ok = true;
    }

    bool ok() const { return m_ok; }
    const QString &error() const { return m_error; }
    // The address of the server's root, ending in "/".
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/").arg(m_server.serverPort()); }

    // claimedLength, when given, is the Content-Length sent: larger than the
    // body, the connection closes before the page has all come.
    void serve(const QByteArray &path, int status, const QByteArray &body, qsizetype claimedLength = -1)
    {
        m_pages[path] = {status, body, claimedLength};
    }

    // This process trusts the server's certificate from now on.
    void trust() const
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.addCaCertificate(m_certificate);
        QSslConfiguration::setDefaultConfiguration(config);
    }

    // A loopback address where nothing listens.
    static QString refusingUrl()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("https://127.0.0.1:%1/").arg(port);
    }

private:
    struct Page {
        int status = 404;
        QByteArray body;
        qsizetype claimedLength = -1;
    };

    bool makeCertificate()
    {
        const QString key = m_dir.filePath(QStringLiteral("key.pem"));
        const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
            m_error = QStringLiteral("openssl failed: ") + QString::fromLocal8Bit(openssl.readAllStandardError())
                + openssl.errorString();
            return false;
        }
        QFile keyFile(key), certFile(cert);
        if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("no certificate files");
            return false;
        }
        m_key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        const QList<QSslCertificate> certs = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        if (m_key.isNull() || certs.isEmpty()) {
            m_error = QStringLiteral("unreadable certificate");
            return false;
        }
        m_certificate = certs.first();
        return true;
    }

    void answer(QTcpSocket *socket)
    {
        QByteArray &request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QByteArray path = request.split(' ').value(1);
        const Page page = m_pages.value(path, Page{404, "<html>no such page</html>", -1});
        const QByteArray reason = page.status == 200 ? "OK" : "Not Found";
        const qsizetype length = page.claimedLength >= 0 ? page.claimedLength : page.body.size();
        socket->write("HTTP/1.1 " + QByteArray::number(page.status) + ' ' + reason + "\r\nContent-Length: "
                      + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n" + page.body);
        socket->disconnectFromHost();
    }

    QTemporaryDir m_dir;
    QSslServer m_server;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QHash<QByteArray, Page> m_pages;
    QHash<QTcpSocket *, QByteArray> m_requests;
    QString m_error;
    bool m_ok = false;
};

} // namespace quenlar::test
