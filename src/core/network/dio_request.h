#pragma once

#include "core/network/api_error.h"
#include "core/network/client_request_headers.h"
#include "core/network/request_url.h"

#include <QJsonValue>
#include <QNetworkRequest>
#include <QObject>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace velora {

class UserStorage;

// The client of the operator's REST server. Adds the common client headers
// and the bearer token of the stored sign-in, unwraps the JSON envelope
// {"code", "success", "msg", "data"} and turns failures into short texts.
//
// The token goes only to the configured API and file-server origins, never
// to a public endpoint, and never when the caller passed an Authorization
// header of its own; redirects are followed only within the same origin.
// Every request gives up after 30 s without progress.
class DioRequest : public QObject {
    Q_OBJECT
public:
    using HeaderList = QList<QPair<QString, QString>>;
    static constexpr std::chrono::milliseconds kTimeout{30'000};

    // `storage` supplies the stored sign-in (UserStorage::instance() when null).
    explicit DioRequest(UserStorage* storage = nullptr, QObject* parent = nullptr);
    ~DioRequest() override;

    // The client of this process, created on first use.
    static DioRequest& instance();

    // `path` starts with "/" and is already encoded (APIEndpoints::pathSegment
    // for values); an empty `baseUrl` means the API base URL.
    QCoro::Task<ApiResult> get(QString path, QueryParams params = {}, QString baseUrl = {});
    QCoro::Task<ApiResult> post(QString path, QJsonValue data = QJsonValue(QJsonValue::Undefined),
                                HeaderList headers = {}, QString baseUrl = {});
    QCoro::Task<ApiResult> put(QString path, QJsonValue data);

    // The session-expiry hook, raised once by the first envelope with an
    // expiry code until resetUnauthorizedState. The app shell installs it.
    // An answer to a request that carried no session, or a session that has
    // ended or is being signed out since it was sent, raises nothing.
    static void setOnUnauthorized(std::function<void()> hook);
    static bool isHandlingUnauthorized();
    static void handleUnauthorized();
    static void resetUnauthorizedState();

    // Tests: another time-out than kTimeout.
    void setTimeout(std::chrono::milliseconds limit) { timeout_ = limit; }
    ClientRequestHeaders& clientHeaders() { return clientHeaders_; }

private:
    QCoro::Task<ApiResult> send(QByteArray method, QUrl url, QJsonValue data, HeaderList headers);
    // `sessionToken` receives the stored session's token ("" when none is
    // stored) when the request is one that carries it.
    QNetworkRequest prepareRequest(const QUrl& url, HeaderList headers, bool jsonBody,
                                   std::optional<QString>* sessionToken = nullptr);
    // Whether an expiry answer to a request sent with `sessionToken` (as
    // prepareRequest gave it) speaks of the session stored now.
    bool speaksOfCurrentSession(const std::optional<QString>& sessionToken) const;

    UserStorage* storage_;
    QNetworkAccessManager* network_;
    ClientRequestHeaders clientHeaders_;
    std::chrono::milliseconds timeout_ = kTimeout;
};

}  // namespace velora
