#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <optional>

namespace velora {

// The failure of a REST call: a request error of the HTTP client (with its
// kind, message, the request and the response when one arrived), or a type
// error when a successful answer's body is not a JSON object.
struct ApiError {
    enum class Kind {
        ConnectionTimeout,
        SendTimeout,
        ReceiveTimeout,
        BadCertificate,
        BadResponse,  // a status outside 200-299
        Cancel,
        ConnectionError,
        Unknown,  // the general kind, also for a failed envelope
        Type,     // not a request error: the body has the wrong shape
    };

    Kind kind = Kind::Unknown;
    QString message;
    QByteArray method;
    QUrl url;
    int statusCode = 0;  // 0 when no response arrived
    QByteArray responseBody;

    bool hasResponse() const { return statusCode != 0; }
    bool isRequestError() const { return kind != Kind::Type; }
    // Time-outs and connection failures.
    bool isNetworkKind() const;
};

// The outcome of a REST call: the envelope's "data" (null when absent or when
// the body was empty), or the error.
struct ApiResult {
    QJsonValue data;
    std::optional<ApiError> error;

    bool ok() const { return !error.has_value(); }
    static ApiResult success(QJsonValue value) { return ApiResult{std::move(value), std::nullopt}; }
    static ApiResult failure(ApiError e) { return ApiResult{QJsonValue(), std::move(e)}; }
};

}  // namespace velora
