/*
 * Registers the routes through which a signed-in client obtains an upload URL and the size limits.
 * The upload route checks token, body, type and extension in that order, then signs a new key, an
 * expiry time and the size limit into the URL's query. No file bytes pass through here. The
 * handlers hold references to the server, signer and clock, which must outlive the routes.
 */
#include "devserver/server/file_routes.h"

#include "devserver/server/api_server.h"
#include "devserver/server/envelope.h"
#include "devserver/server/object_store.h"
#include "devserver/server/server_clock.h"
#include "devserver/server/upload_limits.h"
#include "devserver/server/upload_signer.h"

#include <QJsonArray>

namespace velora::devserver {

namespace {
// In seconds: a grant made at clock second 1000 expires at 1900.
constexpr qint64 kUploadUrlLifetimeSecs = 15 * 60;
}

void installFileRoutes(ApiServer& api, const UploadSigner& signer, const ServerClock& clock,
                       const QString& bucketOrigin) {
    api.http().route(QStringLiteral("/file/files"), QHttpServerRequest::Method::Post,
                     [&api, &signer, &clock, bucketOrigin](const QHttpServerRequest& request) {
        if (!api.authenticate(request)) return Envelope::unauthorized();
        const auto body = ApiServer::jsonObjectBody(request);
        if (!body) return Envelope::fail(400, QStringLiteral("Invalid request body"));
        const QJsonValue type = body->value(QStringLiteral("type"));
        const QJsonValue ext = body->value(QStringLiteral("ext"));
        // toString() turns a missing or non-string type into empty text; the isString() test below
        // refuses those whatever limit was found.
        const auto limit = UploadLimits::limitFor(type.toString());
        if (!type.isString() || !limit) return Envelope::fail(400, QStringLiteral("Unsupported file type"));
        // A missing or null extension is allowed and gives a key without one. A string that
        // newKey() does not accept, such as "tar.gz", is dropped there rather than refused.
        if (!ext.isString() && !ext.isUndefined() && !ext.isNull())
            return Envelope::fail(400, QStringLiteral("Invalid file extension"));

        const QString key = ObjectStore::newKey(ext.toString());
        if (key.isEmpty()) return Envelope::fail(500, QStringLiteral("Cannot create an upload key"));
        const UploadGrant grant{key, clock.nowSecs() + kUploadUrlLifetimeSecs, *limit};
        const QString objectUrl = bucketOrigin + QLatin1Char('/') + key;
        return Envelope::ok(QJsonObject{{QStringLiteral("uploadUrl"), QString(objectUrl + QLatin1Char('?') + signer.query(grant))},
                                        {QStringLiteral("accessUrl"), objectUrl}});
    });

    api.http().route(QStringLiteral("/file/file-types"), QHttpServerRequest::Method::Get,
                     [&api](const QHttpServerRequest& request) {
        if (!api.authenticate(request)) return Envelope::unauthorized();
        QJsonArray items;
        // The sizes go out as doubles, the number type of JSON, which hold integers exactly up to
        // 2^53.
        for (const UploadKind& kind : UploadLimits::kinds()) {
            items.append(QJsonObject{{QStringLiteral("key"), kind.key},
                                     {QStringLiteral("maxSizeBytes"), static_cast<double>(kind.maxBytes)}});
        }
        return Envelope::ok(items);
    });
}

}  // namespace velora::devserver
