/*
 * Reads the account pages' addresses from AppConfig at each call and opens addresses in the
 * browser. canOpen and openUrl apply the same webLink check, so both accept the same addresses. A
 * replaceable opener, held in a function-local static, takes the place of QDesktopServices while
 * it is set.
 */
#include "shared/utils/auth_links.h"

#include "core/config/app_config.h"
#include "platform/logging/log_util.h"
#include "shared/utils/web_link.h"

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

bool AuthLinks::canOpen(const QString& address) { return webLink(address).has_value(); }

bool AuthLinks::openUrl(const QString& address) {
    const std::optional<QUrl> url = webLink(address);
    if (!url) {
        Log::w(QStringLiteral("[登录] 链接无法打开: ") + address);
        return false;
    }
    return opener() ? opener()(*url) : QDesktopServices::openUrl(*url);
}

void AuthLinks::setUrlOpener(UrlOpener fn) { opener() = std::move(fn); }

}  // namespace velora
