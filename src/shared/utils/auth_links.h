#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace velora {

// The outside addresses of the account pages and how they are opened.
class AuthLinks {
public:
    using UrlOpener = std::function<bool(const QUrl&)>;

    static QString agreementUrl();
    static QString privacyUrl();
    // The operator's shop page for enterprise codes; empty when the
    // deployment names none (the button then does nothing).
    static QString shopUrl();

    // Whether the system can open `address`: a well-formed http or https
    // address with a host.
    static bool canOpen(const QString& address);
    // Opens `address` in the default browser when it can be opened; does
    // nothing otherwise. Answers whether the opening was requested.
    static bool openUrl(const QString& address);
    // Tests: replaces the browser (nullptr restores it).
    static void setUrlOpener(UrlOpener opener);
};

}  // namespace velora
