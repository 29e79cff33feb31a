#pragma once

#include "domain/notification/system_notification.h"
#include "shared/utils/outcome.h"

#include <QPalette>
#include <QString>
#include <QUrl>

#include <optional>

namespace velora {

// The page a notice's HTML body is shown in (the browser file and the in-app
// view): a complete UTF-8 document with one style block; `content` goes in
// unchanged as the body.
QString buildNotificationHtml(const QString& content, bool dark);

// A dark look, told from the window colour's lightness.
bool isDarkPalette(const QPalette& palette);

// "notification_" + id + ".html" directly in the private temporary
// directory: every character of the id other than an ASCII letter, digit,
// '-' or '_' becomes '_'. Empty when there is no temporary directory.
QString notificationFilePath(const QString& id);

// Writes the document to notificationFilePath(id) as UTF-8, replacing an older file.
Outcome writeNotificationFile(const QString& id, const QString& html);

// The link an article card opens: `articleUrl`, else `url`; only an http or
// https address with a host, none for anything else.
std::optional<QUrl> articleLink(const SystemNotification& notice);

}  // namespace velora
