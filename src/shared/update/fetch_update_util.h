#pragma once

#include "core/network/reply_timeout.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace velora {

// What one GET of an update document brought: the body, or why there is none.
struct UpdateFetch {
    std::optional<QByteArray> body;  // set only for status 200 with a non-empty body
    int status = 0;                  // the HTTP status, 0 when none arrived
    QString error;                   // set when `body` is empty
};

// Plain GETs of the version file and the update feed: a client of its own for
// each request, no token and no common headers, http and https only, no
// redirect to another origin.
class FetchUpdateUtil {
public:
    static QCoro::Task<UpdateFetch> get(QUrl url, ReplyTimeout::Limits limits);
};

}  // namespace velora
