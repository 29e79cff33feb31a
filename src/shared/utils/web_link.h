#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace velora {

// `address` as a URL the system browser may open: well-formed, http or
// https, with a host. None for anything else.
std::optional<QUrl> webLink(const QString& address);

}  // namespace velora
