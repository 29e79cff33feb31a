#pragma once

#include "platform/router/route.h"

#include <QWidget>

namespace velora {

// The page for a location that matches no route: a title bar "错误" and,
// centred, "错误: " followed by the router's text (or "未知错误").
class ErrorPage : public QWidget {
    Q_OBJECT
public:
    explicit ErrorPage(const RouteState& state, QWidget* parent = nullptr);
    // The centred text for a router error (nothing: no error object).
    static QString messageFor(const std::optional<QString>& error);
};

}  // namespace velora
