/*
 * Sends REST calls through one QNetworkAccessManager and turns every outcome into an ApiResult.
 * get, post and put build the URL and hand over to send, which prepares headers and session token,
 * waits for the reply and then splits: 2xx answers go through checkEnvelope, the rest through
 * requestError. An expired session found in the envelope leads to handleUnauthorized, whose hook
 * and flag are shared by the whole process. That flag stays up until resetUnauthorizedState is
 * called, so the hook runs once per expiry, not once per failed request.
 */
#include "core/network/dio_request.h"

#include "core/config/app_config.h"
#include "core/network/reply_timeout.h"
#include "core/storage/login_response.h"
#include "core/storage/user_storage.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

#include <QCoroNetworkReply>

namespace velora {

namespace {

std::function<void()>& unauthorizedHook() {
    static std::function<void()> hook;
    return hook;
}

bool& handlingUnauthorized() {
    static bool flag = false;
    return flag;
}

// Any JSON value, or nothing when the text is not JSON.
std::optional<QJsonValue> parseJson(const QByteArray& body) {
    QJsonParseError error{};
    // Wrapping the body in brackets lets a bare value such as 5 parse as [5]. The size check turns
    // away an empty body (no element) and text like 1,2 (two elements).
    const QJsonDocument doc = QJsonDocument::fromJson('[' + body + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1) return std::nullopt;
    return doc.array().at(0);
}

QByteArray encodeBody(const QJsonValue& data) {
    if (data.isObject()) return QJsonDocument(data.toObject()).toJson(QJsonDocument::Compact);
    if (data.isArray()) return QJsonDocument(data.toArray()).toJson(QJsonDocument::Compact);
    // A string goes out as its plain text, without JSON quotes; send likewise sets no JSON content
    // type for it.
    if (data.isString()) return data.toString().toUtf8();
    // Numbers, booleans and null are written as a one-element array and lose the brackets again:
    // true becomes [true], then true.
    const QByteArray wrapped = QJsonDocument(QJsonArray{data}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

bool isTrustedOrigin(const QUrl& url) {
    const AppConfig& config = AppConfig::instance();
    // Only the two configured origins may receive the session token, so a caller's baseUrl that
    // points elsewhere is sent without it. An unset base matches nothing.
    for (const QString& base : {config.apiBaseUrl, config.fileBaseUrl})
        if (!base.isEmpty() && isSameOrigin(url, QUrl(base))) return true;
    return false;
}

// Long digit runs (phone numbers) keep only their ends in log lines.
QString maskedPath(const QUrl& url) {
    // Needs at least 11 digits in a row: 12345678901 becomes 123****8901, while 10 digits stay as
    // they are. Query parameters are not part of the result.
    static const QRegularExpression digits(QStringLiteral("(\\d{3})\\d{4,}(\\d{4})"));
    return url.path().replace(digits, QStringLiteral("\\1****\\2"));
}

ApiError::Kind kindOf(QNetworkReply::NetworkError error) {
    // Asked only when ReplyTimeout did not fire, so Qt's own TimeoutError counts as a connection
    // failure here, not as one of the three time-out kinds.
    switch (error) {
    case QNetworkReply::OperationCanceledError:
        return ApiError::Kind::Cancel;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return ApiError::Kind::ConnectionError;
    case QNetworkReply::SslHandshakeFailedError:
        return ApiError::Kind::BadCertificate;
    default:
        return ApiError::Kind::Unknown;
    }
}

// The error stage: a failure of the transfer or a status outside 200-299.
ApiError requestError(ApiError error, const QString& ownMessage) {
    const int status = error.statusCode;
    // These three statuses override even the caller's text. The body's "msg" is consulted only
    // when no such text was given.
    if (status == 502 || status == 503 || status == 504) {
        error.message = QStringLiteral("服务器暂时不可用，请联系管理员");
    } else if (!ownMessage.isEmpty()) {
        error.message = ownMessage;
    } else {
        error.message = QStringLiteral("请求失败");
        const std::optional<QJsonValue> body = error.hasResponse() ? parseJson(error.responseBody) : std::nullopt;
        if (body && body->isObject()) {
            const QJsonValue msg = body->toObject().value(QStringLiteral("msg"));
            if (!msg.isUndefined() && !msg.isNull()) error.message = jsonText(msg);
        }
    }
    return error;
}

// The envelope check of a response with a status from 200 to 299; `expired`
// tells whether it carried the session-expiry code.
ApiResult checkEnvelope(ApiError context, bool& expired) {
    // A blank body is a success without data, as is a literal null below; neither reaches the
    // envelope check.
    if (context.responseBody.trimmed().isEmpty()) return ApiResult::success(QJsonValue());
    const std::optional<QJsonValue> body = parseJson(context.responseBody);
    if (body && body->isNull()) return ApiResult::success(QJsonValue());
    if (!body || !body->isObject()) {
        context.kind = ApiError::Kind::Type;
        context.message = QStringLiteral("The response is not a JSON object");
        return ApiResult::failure(context);
    }
    const QJsonObject envelope = body->toObject();
    const QJsonValue code = envelope.value(QStringLiteral("code"));
    const QJsonValue success = envelope.value(QStringLiteral("success"));
    const bool codeIsText = code.isString();
    const bool codeIsNumber = code.isDouble();
    // One sign of success is enough: code 0 as number or text, or success true even beside a
    // non-zero code.
    if ((codeIsText && code.toString() == QLatin1String("0")) || (codeIsNumber && code.toDouble() == 0) ||
        (success.isBool() && success.toBool())) {
        const QJsonValue data = envelope.value(QStringLiteral("data"));
        return ApiResult::success(data.isUndefined() ? QJsonValue() : data);
    }
    // Written only on this path, so the caller must start it as false. 40001 counts as a number
    // only, 401 as number or text.
    expired = (codeIsNumber && (code.toDouble() == 40001 || code.toDouble() == 401)) ||
              (codeIsText && code.toString() == QLatin1String("401"));
    const QJsonValue msg = envelope.value(QStringLiteral("msg"));
    context.kind = ApiError::Kind::Unknown;
    context.message = msg.isUndefined() || msg.isNull() ? QStringLiteral("加载数据失败") : jsonText(msg);
    return ApiResult::failure(context);
}

}  // namespace

DioRequest::DioRequest(UserStorage* storage, QObject* parent)
    : QObject(parent),
      storage_(storage ? storage : &UserStorage::instance()),
      network_(new QNetworkAccessManager(this)) {
    // Redirects to another origin are not followed, so a request's headers stay with the origin
    // they were prepared for.
    network_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

DioRequest::~DioRequest() = default;

DioRequest& DioRequest::instance() {
    // Owned by the application object, so that its network thread is stopped
    // with the application and never outlives it into the process's exit.
    static QPointer<DioRequest> client;
    // The QPointer becomes null when the application object deletes the client, so no dangling
    // reference is returned afterwards.
    if (!client) client = new DioRequest(nullptr, QCoreApplication::instance());
    return *client;
}

void DioRequest::setOnUnauthorized(std::function<void()> hook) { unauthorizedHook() = std::move(hook); }

bool DioRequest::isHandlingUnauthorized() { return handlingUnauthorized(); }

void DioRequest::handleUnauthorized() {
    if (handlingUnauthorized()) return;
    // Raised before the hook runs, so requests that fail during it, or a nested call from it,
    // return above.
    handlingUnauthorized() = true;
    const std::function<void()> hook = unauthorizedHook();  // the hook may replace itself
    if (hook) hook();
}

void DioRequest::resetUnauthorizedState() { handlingUnauthorized() = false; }

// Compares the token a request left with to the one stored now: if it was sent with A and B has
// signed in since, its expiry is ignored.
bool DioRequest::speaksOfCurrentSession(const std::optional<QString>& sessionToken) const {
    // A request with a token of its caller's: the caller's session.
    if (!sessionToken) return true;
    // Sent with no session, or with one that has ended (signed out, being
    // signed out, replaced by another sign-in) since: the expiry is not this
    // session's.
    if (sessionToken->isEmpty() || !storage_->isLoggedIn()) return false;
    const std::optional<LoginResponse> login = storage_->getLoginInfo();
    return login && login->token == *sessionToken;
}

// These hand back the task of `send` itself: no coroutine frame of their own
// and no temporaries alive across an await.
QCoro::Task<ApiResult> DioRequest::get(QString path, QueryParams params, QString baseUrl) {
    const QString base = baseUrl.isEmpty() ? AppConfig::instance().apiBaseUrl : baseUrl;
    // Undefined means "no body" to send; a JSON null would count as a body.
    return send(QByteArrayLiteral("GET"), buildRequestUrl(base, path, params), QJsonValue(QJsonValue::Undefined),
                HeaderList());
}

QCoro::Task<ApiResult> DioRequest::post(QString path, QJsonValue data, HeaderList headers, QString baseUrl) {
    const QString base = baseUrl.isEmpty() ? AppConfig::instance().apiBaseUrl : baseUrl;
    return send(QByteArrayLiteral("POST"), buildRequestUrl(base, path), std::move(data), std::move(headers));
}

QCoro::Task<ApiResult> DioRequest::put(QString path, QJsonValue data) {
    return send(QByteArrayLiteral("PUT"), buildRequestUrl(AppConfig::instance().apiBaseUrl, path), std::move(data),
                HeaderList());
}

QNetworkRequest DioRequest::prepareRequest(const QUrl& url, HeaderList headers, bool jsonBody,
                                           std::optional<QString>* sessionToken) {
    // Common headers replace a caller's entry of the same name.
    for (const auto& [name, value] : clientHeaders_.buildHeaders()) {
        const QString key = QString::fromLatin1(name);
        // Header names ignore case, so an entry spelled differently must go as well, or the name
        // would be listed twice.
        headers.removeIf([&](const QPair<QString, QString>& h) { return h.first.compare(key, Qt::CaseInsensitive) == 0; });
        headers.append({key, QString::fromUtf8(value)});
    }
    bool ownAuthorization = false;
    for (const auto& header : headers)
        if (header.first.compare(QLatin1String("authorization"), Qt::CaseInsensitive) == 0) ownAuthorization = true;

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (jsonBody) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Runs after the content type is set, so a Content-Type from the caller replaces the JSON
    // default.
    for (const auto& [name, value] : headers) request.setRawHeader(name.toUtf8(), value.toUtf8());

    if (!ownAuthorization && !isPublicEndpointPath(url.path()) && isTrustedOrigin(url)) {
        const std::optional<LoginResponse> login = storage_->getLoginInfo();
        // An empty text records that the request left without a session, which
        // speaksOfCurrentSession tells apart from unset. It is stored now because the login can
        // change before the answer arrives.
        if (sessionToken) *sessionToken = login ? login->token : QString();
        if (login && !login->token.isEmpty())
            request.setRawHeader(QByteArrayLiteral("Authorization"), "Bearer " + login->token.toUtf8());
    }
    return request;
}

QCoro::Task<ApiResult> DioRequest::send(QByteArray method, QUrl url, QJsonValue data, HeaderList headers) {
    const bool hasBody = !data.isUndefined();
    const bool jsonBody = data.isObject() || data.isArray();
    std::optional<QString> sessionToken;
    const QNetworkRequest request = prepareRequest(url, headers, jsonBody, &sessionToken);
    const QByteArray body = hasBody ? encodeBody(data) : QByteArray();

    QNetworkReply* reply = nullptr;
    if (method == "GET")
        reply = network_->get(request);
    else if (method == "POST")
        reply = network_->post(request, body);
    else if (method == "PUT")
        reply = network_->put(request, body);
    else
        reply = network_->sendCustomRequest(request, method, body);
    ReplyTimeout* timeout = ReplyTimeout::watch(reply, timeout_);

    // Both are taken before the wait, since this client, and with its manager the reply, may be
    // destroyed during it. Their check must come before any use of the reply or a member.
    const CallGuard guard(this);
    QPointer<QNetworkReply> liveReply(reply);
    co_await reply;

    ApiError context;
    context.method = method;
    context.url = url;
    if (!guard || !liveReply) {
        context.kind = ApiError::Kind::Cancel;
        context.message = QStringLiteral("Request cancelled");
        co_return ApiResult::failure(context);
    }
    // Deletion is put off to the event loop, so the reply can still be read below; there is no
    // further wait in between.
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Zero stands for "no response" and is what hasResponse tests.
    context.statusCode = status.isValid() ? status.toInt() : 0;
    // An aborted reply is already closed and cannot be read; its body stays empty.
    if (reply->isOpen()) context.responseBody = reply->readAll();

    const QNetworkReply::NetworkError networkError = reply->error();
    const bool statusOk = context.statusCode >= 200 && context.statusCode <= 299;
    if (!timeout->timedOut() && networkError == QNetworkReply::NoError && statusOk) {
        // The response stage passes 2xx answers on unchanged.
        bool expired = false;
        ApiResult result = checkEnvelope(context, expired);
        // Runs before the result is returned, so the hook has finished when the caller sees the
        // failure. Only the envelope's code leads here; an HTTP status of 401 ends below as
        // BadResponse.
        if (expired && speaksOfCurrentSession(sessionToken)) handleUnauthorized();
        co_return result;
    }

    QString ownMessage;
    // A time-out takes precedence over any status or network error the same reply carries, and its
    // phase picks the kind.
    if (timeout->timedOut()) {
        switch (timeout->phase()) {
        case ReplyTimeout::Phase::Connect:
            context.kind = ApiError::Kind::ConnectionTimeout;
            ownMessage = QStringLiteral("Connection timed out");
            break;
        case ReplyTimeout::Phase::Send:
            context.kind = ApiError::Kind::SendTimeout;
            ownMessage = QStringLiteral("Send timed out");
            break;
        case ReplyTimeout::Phase::Receive:
            context.kind = ApiError::Kind::ReceiveTimeout;
            ownMessage = QStringLiteral("Receive timed out");
            break;
        }
    } else if (context.hasResponse() && !statusOk) {
        context.kind = ApiError::Kind::BadResponse;
        // A 404 keeps this text, while for a 503 requestError puts its own in place.
        ownMessage = QStringLiteral("请求失败（HTTP %1）").arg(context.statusCode);
    } else {
        // Reached without any status, or with a 2xx whose transfer failed afterwards; in that case
        // the error still carries the 2xx status code.
        context.kind = kindOf(networkError);
        ownMessage = context.kind == ApiError::Kind::Cancel ? QStringLiteral("Request cancelled") : reply->errorString();
    }
    ApiError error = requestError(context, ownMessage);
    Log::w(QStringLiteral("REST %1 %2 failed: %3")
               .arg(QString::fromLatin1(method), maskedPath(url), error.message));
    co_return ApiResult::failure(error);
}

}  // namespace velora
