/*
 * Performs one HTTP GET and sorts its end into a body or an error text. The URL is checked before
 * a client is created; ReplyTimeout then watches the reply while the coroutine waits, and the
 * branches after the wait choose the reason to report.
 */
#include "shared/update/fetch_update_util.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <QCoroNetworkReply>

namespace velora {

QCoro::Task<UpdateFetch> FetchUpdateUtil::get(QUrl url, ReplyTimeout::Limits limits) {
    UpdateFetch result;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        result.error = QStringLiteral("not an http or https URL");
        co_return result;
    }
    // A client for this one request, closed when it ends, or with the
    // application's network clients (endNetworkClients) when the program ends
    // first.
    auto* network = new QNetworkAccessManager(QCoreApplication::instance());
    // Same origin means the same scheme, host and port, so even a redirect from http to https on
    // one host is not followed.
    network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply* reply = network->get(request);
    ReplyTimeout* timeout = ReplyTimeout::watch(reply, limits);

    QPointer<QNetworkReply> guard(reply);
    co_await reply;
    network->deleteLater();
    if (!guard) {
        result.error = QStringLiteral("request cancelled");
        co_return result;
    }
    // The client's deletion waits for the event loop and nothing below suspends, so its reply can
    // still be read.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // Status and error are both tested, because a transfer cut off midway can keep status 200 and
    // part of the body. The time-out comes before the plain status, since it can strike after the
    // headers have arrived.
    if (result.status == 200 && reply->error() == QNetworkReply::NoError && !body.isEmpty()) {
        result.body = body;
    } else if (timeout->timedOut()) {
        result.error = QStringLiteral("timed out");
    } else if (result.status == 200 && reply->error() == QNetworkReply::NoError) {
        result.error = QStringLiteral("empty body");
    } else if (result.status != 0) {
        result.error = QStringLiteral("HTTP %1").arg(result.status);
    } else {
        result.error = reply->errorString();
    }
    co_return result;
}

}  // namespace velora
