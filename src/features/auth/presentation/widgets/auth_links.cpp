/*
 * Checks web addresses taken from the app configuration or from callers and hands the good ones to
 * one shared opener function. The opener lives in a function-local static, so it exists from its
 * first use.
 */
#include "features/auth/presentation/widgets/auth_links.h"

#include "core/config/app_config.h"
#include "platform/logging/log_util.h"

#include <QDesktopServices>

namespace velora {

namespace {
AuthLinks::UrlOpener& opener() {
    static AuthLinks::UrlOpener fn;
    return fn;
}
}  // namespace

QString AuthLinks::agreementUrl() { return AppConfig::instance().agreementUrl; }
QString AuthLinks::privacyUrl() { return AppConfig::instance().privacyUrl; }
QString AuthLinks::shopUrl() { return AppConfig::instance().shopUrl; }

bool AuthLinks::canOpen(const QString& address) {
    // Surrounding blanks are dropped first; a bare host without a scheme or an "ftp" address is
    // then refused.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool AuthLinks::openUrl(const QString& address) {
    if (!canOpen(address)) {
        Log::w(QStringLiteral("[登录] 链接无法打开: ") + address);
        return false;
    }
    // Parsed exactly as in canOpen(), so the opened URL is the checked one.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    return opener() ? opener()(url) : QDesktopServices::openUrl(url);
}

// An empty function brings back QDesktopServices.
void AuthLinks::setUrlOpener(UrlOpener fn) { opener() = std::move(fn); }

}  // namespace velora
