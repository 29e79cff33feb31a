#pragma once

#include "devserver/server/envelope.h"

#include <QHttpServerRequest>

#include <optional>

namespace velora::devserver {

// The server listens on loopback only; refusing other Host names also keeps
// a web page that rebinds its own name to 127.0.0.1 away from the control API.
bool isLoopbackHost(const QHttpServerRequest& request);

// Why a control request is refused, or none. Besides the Host check: a
// request a web page made (an Origin header, or Sec-Fetch-Site other than
// "none"/"same-origin") is refused, and a POST must say its body is JSON; a
// page cannot send that content type across sites without a preflight, which
// this server never answers.
std::optional<QHttpServerResponse> controlRefusal(const QHttpServerRequest& request);

// Wraps a control handler (request) so that it answers with the refusal
// above instead of running.
template <typename Handler>
auto controlGuarded(Handler handler) {
    return [handler](const QHttpServerRequest& request) {
        if (auto refusal = controlRefusal(request)) return std::move(*refusal);
        return handler(request);
    };
}

}  // namespace velora::devserver
