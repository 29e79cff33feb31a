/*
 * Turns a notice into what a browser or a text view can show. The HTML body is wrapped in a styled
 * document, the id becomes a file name, and the document is written under that name. The writer
 * and whoever opens the file both derive the path from the id, so no path has to be handed on.
 * Article links go a separate way and touch no file.
 */
#include "features/notification/presentation/pages/notification_html.h"

#include "platform/logging/log_util.h"
#include "shared/utils/temp_dir.h"
#include "shared/utils/web_link.h"

#include <QColor>
#include <QDir>
#include <QSaveFile>

namespace velora {

QString buildNotificationHtml(const QString& content, bool dark) {
    const QString background = dark ? QStringLiteral("#111111") : QStringLiteral("#F7F7F7");
    const QString text = dark ? QStringLiteral("#E0E0E0") : QStringLiteral("#333333");
    // arg() runs on the head of the document before `content` is joined on, so a "%1" inside a
    // notice stays as written.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0, maximum-scale=1.0, "
               "user-scalable=no\">\n<style>\n"
               "* { margin: 0; padding: 0; box-sizing: border-box; }\n"
               "body { background: %1; color: %2; font-family: 'Microsoft YaHei', 'NotoSansSC', sans-serif; "
               "font-size: 15px; line-height: 1.6; padding: 16px; word-break: break-word; }\n"
               "img { max-width: 100%; height: auto; border-radius: 8px; margin: 8px 0; }\n"
               "a { color: #6750A4; text-decoration: none; }\n"
               "p { margin-bottom: 12px; }\n"
               "</style>\n</head>\n<body>\n")
               .arg(background, text) +
           content + QStringLiteral("\n</body>\n</html>\n");
}

// lightness() runs from 0 to 255: "#111111" gives 17 and counts as dark, "#F7F7F7" gives 247 and
// does not.
bool isDarkPalette(const QPalette& palette) { return palette.color(QPalette::Window).lightness() < 128; }

QString notificationFilePath(const QString& id) {
    const QString dir = TempDir::path();
    if (dir.isEmpty()) return {};
    QString name = id;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' ||
                          u == '_';
        // Dots and path separators go too, so the name stays a single path element: "a/../b"
        // becomes "a____b".
        if (!kept) c = QLatin1Char('_');
    }
    return QDir(dir).filePath(QStringLiteral("notification_") + name + QStringLiteral(".html"));
}

Outcome writeNotificationFile(const QString& id, const QString& html) {
    const QString path = notificationFilePath(id);
    if (path.isEmpty()) return Outcome::failure(QStringLiteral("没有临时目录"));
    // QSaveFile writes to a temporary file and commit() renames it into place, so a failed open or
    // write leaves the older file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit())
        return Outcome::failure(file.errorString());
    return Outcome::success();
}

std::optional<QUrl> articleLink(const SystemNotification& notice) {
    const QString address = notice.articleUrl ? *notice.articleUrl : notice.url.value_or(QString());
    if (address.isEmpty()) return std::nullopt;
    const std::optional<QUrl> link = webLink(address);
    if (!link) Log::w(QStringLiteral("文章链接不是网页地址，不打开: ") + address);
    return link;
}

}  // namespace velora
