#pragma once

#include <QPointer>

class QWidget;

namespace velora {

class Router;

// A handle on one router for code outside its pages (dialogs shown from a
// service, notification clicks, sign-out sequences). It has a context only
// while its router and the router's view exist; callers do nothing without one.
class NavigatorKey {
public:
    NavigatorKey() = default;
    NavigatorKey(const NavigatorKey&) = delete;
    NavigatorKey& operator=(const NavigatorKey&) = delete;

    // The widget to show dialogs over (the router's view), or nullptr.
    QWidget* currentContext() const;
    // The router to navigate with, or nullptr when there is no context.
    Router* currentRouter() const;

private:
    friend class Router;
    void attach(Router* router);
    void detach(Router* router);
    QPointer<Router> router_;
};

}  // namespace velora
