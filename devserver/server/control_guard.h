#pragma once

#include "devserver/server/envelope.h"

#include <QHttpServerRequest>

namespace velora::devserver {

// The server listens on loopback only; refusing other Host names also keeps
// a web page that rebinds its own name to 127.0.0.1 away from the control API.
bool isLoopbackHost(const QHttpServerRequest& request);

// Wraps a control handler (request) so that it answers code 403 unless the
// request names a loopback host.
template <typename Handler>
auto controlGuarded(Handler handler) {
    return [handler](const QHttpServerRequest& request) {
        if (!isLoopbackHost(request)) return Envelope::fail(403, QStringLiteral("Control API is for loopback use"));
        return handler(request);
    };
}

}  // namespace velora::devserver
