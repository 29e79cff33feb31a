/*
 * Trims and strictly parses text, then filters by scheme and host.
 */
#include "shared/utils/web_link.h"

namespace velora {

std::optional<QUrl> webLink(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Scheme-less text such as "a/b" parses as a path, so its host is empty.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

}  // namespace velora
