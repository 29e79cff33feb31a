// System notices: the list's version, the list and one notice.
#include "devserver/server/account_rest.h"
#include "devserver/server/account_service.h"
#include "devserver/server/api_server.h"
#include "devserver/server/notice_store.h"

#include <QHttpServer>
#include <QJsonArray>

namespace velora::devserver {

// The handlers keep a reference to the service, which must outlive the routes. The version and
// list routes are wrapped in signedIn(); the single-notice handler also takes the id text, so it
// authenticates by itself.
void installNoticeRoutes(AccountService& s) {
    using Method = QHttpServerRequest::Method;
    using AccountRest::path;
    QHttpServer& http = s.api().http();

    // Registered before "/customer/notice/<id>", which would match them too.
    http.route(path("/customer/notice/version"), Method::Get, signedIn(s, [&s](const QHttpServerRequest&, const Account&) {
        return Envelope::ok(static_cast<double>(s.notices().version()));
    }));

    http.route(path("/customer/notice/entry"), Method::Get, signedIn(s, [&s](const QHttpServerRequest&, const Account&) {
        QJsonArray list;
        for (const Notice& n : s.notices().all()) list.append(n.toJson());
        return Envelope::ok(list);
    }));

    http.route(path("/customer/notice/<arg>"), Method::Get, [&s](const QString& idText, const QHttpServerRequest& request) {
        // The token is checked before the lookup, so a caller without one cannot learn which ids
        // exist.
        if (!s.authenticate(request)) return Envelope::unauthorized();
        const auto id = decimalIdOf(idText);
        // Text that yields no id skips the query and ends in the same 404 as an id without a
        // notice.
        const auto notice = id ? s.notices().find(*id) : std::nullopt;
        if (!notice) return Envelope::fail(404, QStringLiteral("通知不存在"));
        return Envelope::ok(notice->toJson());
    });
}

}  // namespace velora::devserver
