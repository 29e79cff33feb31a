/*
 * Registers HTTP handlers that let a local caller steer a running server: its sessions, its clock,
 * and the site's version file and feed. Each handler is wrapped in controlGuarded, so a refused
 * request never reaches the object behind it. Input is checked before state changes, and bad input
 * is answered with 400. The clock handlers answer with values read back from the clock after the
 * change, so the caller sees the time now in force.
 */
#include "devserver/server/control_routes.h"

#include "devserver/server/api_server.h"
#include "devserver/server/control_guard.h"
#include "devserver/server/envelope.h"
#include "devserver/server/feed_signer.h"
#include "devserver/server/server_clock.h"
#include "devserver/server/session_table.h"
#include "devserver/server/site_content.h"

#include <cmath>

namespace velora::devserver {

// The handlers keep references to these objects, not copies, so each one must outlive the HTTP
// server that calls them.
void installControlRoutes(ApiServer& api, SessionTable& sessions, ServerClock& clock, SiteContent& site,
                          const FeedSigner& feedSigner) {
    QHttpServer& http = api.http();
    using Method = QHttpServerRequest::Method;

    http.route(QStringLiteral("/control/token"), Method::Post, controlGuarded([&sessions](const QHttpServerRequest& request) {
        const auto body = ApiServer::jsonObjectBody(request);
        // A body that is no JSON object, a missing field and a value that is not a string all end
        // up as empty text, so one check below covers them.
        const QString account = body ? body->value(QStringLiteral("accountId")).toString() : QString();
        if (account.isEmpty()) return Envelope::fail(400, QStringLiteral("accountId required"));
        const QString token = sessions.create(account);
        if (token.isEmpty()) return Envelope::fail(500, QStringLiteral("Cannot create a token"));
        return Envelope::ok(QJsonObject{{QStringLiteral("token"), token}});
    }));

    http.route(QStringLiteral("/control/clock"), Method::Post, controlGuarded([&clock](const QHttpServerRequest& request) {
        const auto body = ApiServer::jsonObjectBody(request);
        // Stays null without a body; isDouble() below then turns it down.
        const QJsonValue offset = body ? body->value(QStringLiteral("offsetMs")) : QJsonValue();
        // Whole milliseconds within a few hundred thousand years either way.
        const double ms = offset.toDouble();
        // The range test is written as a negation so that NaN, for which every comparison is
        // false, is refused too. -1500 passes, 1500.5 fails on trunc.
        if (!offset.isDouble() || !(std::fabs(ms) <= 1.0e16) || std::trunc(ms) != ms)
            return Envelope::fail(400, QStringLiteral("offsetMs required"));
        clock.setOffsetMs(static_cast<qint64>(ms));
        return Envelope::ok(QJsonObject{{QStringLiteral("offsetMs"), static_cast<double>(clock.offsetMs())},
                                        {QStringLiteral("nowMs"), static_cast<double>(clock.nowMs())}});
    }));

    http.route(QStringLiteral("/control/clock-hold"), Method::Post,
               controlGuarded([&clock](const QHttpServerRequest& request) {
        const auto body = ApiServer::jsonObjectBody(request);
        const QJsonValue at = body ? body->value(QStringLiteral("atMs")) : QJsonValue();
        // A moment since the epoch in whole milliseconds, or 0 to let the clock run.
        const double ms = at.toDouble();
        // Unlike the offset, this value may not be negative, and 0 passes because it has a meaning
        // of its own below.
        if (!at.isDouble() || !(ms >= 0 && ms <= 1.0e16) || std::trunc(ms) != ms)
            return Envelope::fail(400, QStringLiteral("atMs required"));
        if (ms > 0)
            clock.hold(static_cast<qint64>(ms));
        else
            clock.release();
        return Envelope::ok(QJsonObject{{QStringLiteral("held"), clock.isHeld()},
                                        {QStringLiteral("nowMs"), static_cast<double>(clock.nowMs())}});
    }));

    http.route(QStringLiteral("/control/version-file"), Method::Post,
               controlGuarded([&site](const QHttpServerRequest& request) {
        // The text that comes back is the reason for rejection and goes to the caller as it is.
        if (const auto error = site.setVersionFile(request.body())) return Envelope::fail(400, *error);
        return Envelope::ok();
    }));

    http.route(QStringLiteral("/control/feed"), Method::Post, controlGuarded([&site](const QHttpServerRequest& request) {
        if (const auto error = site.setFeed(request.body())) return Envelope::fail(400, *error);
        // Read only after setFeed has accepted the new feed. If there is no signature document,
        // the answer carries an empty signature rather than an error.
        const auto signature = site.document("/feed.json.sig");
        return Envelope::ok(QJsonObject{
            {QStringLiteral("signature"), QString::fromLatin1(signature ? signature->body : QByteArray())}});
    }));

    // As a GET this skips the content type check, but the Host and page checks still apply.
    http.route(QStringLiteral("/control/feed-key"), Method::Get,
               controlGuarded([&feedSigner](const QHttpServerRequest&) {
        return Envelope::ok(QJsonObject{{QStringLiteral("publicKeyPem"), feedSigner.publicKeyPem()}});
    }));
}

}  // namespace velora::devserver
