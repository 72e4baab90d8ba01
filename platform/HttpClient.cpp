// The real HTTP client: Qt Network driven by a local event loop, so callers
// get a synchronous answer, with a time limit, a size cap and a way to end
// it early.

#include "platform/AppContext.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace quenlar {

namespace {

// Errors of the connection or the protocol, as against an answer whose
// status the caller judges (404 and the like).
bool cutShort(QNetworkReply::NetworkError error)
{
    return (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError)
        || (error >= QNetworkReply::ProtocolUnknownError && error <= QNetworkReply::ProtocolFailure);
}

class QtHttpClient final : public HttpClient {
public:
    HttpResponse get(const QUrl &url, int timeoutMs, qint64 maxBytes, HttpCancel *cancel) override
    {
        HttpResponse response;
        if (cancel && cancel->cancelled()) {
            response.cancelled = true;
            response.error = QStringLiteral("取り消しました");
            return response;
        }
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
            response.error = QStringLiteral("HTTP のアドレスではありません: ") + url.toString();
            return response;
        }

        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = manager.get(request);

        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        bool timedOut = false;
        bool tooLarge = false;
        bool cancelled = false;
        if (cancel)
            cancel->onCancel = [&] {
                cancelled = true;
                reply->abort();
            };
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            response.body += reply->readAll();
            if (maxBytes >= 0 && response.body.size() > maxBytes) {
                tooLarge = true;
                reply->abort();
            }
        });
        if (cancel && cancel->onProgress)
            QObject::connect(reply, &QNetworkReply::downloadProgress, &loop,
                             [cancel](qint64 received, qint64 total) {
                                 if (cancel->onProgress)
                                     cancel->onProgress(received, total);
                             });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
        if (!reply->isFinished())
            loop.exec();
        timer.stop();
        if (cancel)
            cancel->onCancel = nullptr;

        if (!tooLarge && !cancelled && !timedOut)
            response.body += reply->readAll();
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (cancelled) {
            response.cancelled = true;
            response.error = QStringLiteral("取り消しました");
        } else if (timedOut) {
            response.error = QStringLiteral("タイムアウトしました");
        } else if (tooLarge || (maxBytes >= 0 && response.body.size() > maxBytes)) {
            response.error = QStringLiteral("受信データが大きすぎます");
        } else if (reply->error() != QNetworkReply::NoError && (response.status == 0 || cutShort(reply->error()))) {
            // A status came, but the connection broke before the whole body
            // did: what arrived is not the page.
            response.error = reply->errorString();
        } else {
            response.ok = true;
        }
        if (!response.ok)
            response.body.clear();
        return response;
    }
};

} // namespace

std::unique_ptr<HttpClient> makeQtHttpClient() { return std::make_unique<QtHttpClient>(); }

} // namespace quenlar
