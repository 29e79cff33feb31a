/*
 * Turns a window's creation-argument text into a typed WindowStart and supplies the size and title
 * of a kind. readWindowStart picks the kind from "type" first, then reads the main window id and
 * the fields of that kind through the helpers. The first value of a wrong type ends the reading
 * with an error.
 */
#include "app/entry/window_kinds.h"

#include "app/windows/media_item.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace velora {

namespace {
bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

// The returned value is the error, so nullopt means success, and `out` stays untouched for an
// absent or null key. A "mainWindowId" of 5 gives the error "mainWindowId" is not text.
std::optional<WindowStartError> readOptionalText(const QJsonObject& args, const char* key,
                                                 std::optional<QString>& out) {
    const QJsonValue v = args.value(QLatin1String(key));
    if (absent(v)) return std::nullopt;
    if (!v.isString()) return WindowStartError{QStringLiteral("\"%1\" is not text").arg(QLatin1String(key))};
    out = v.toString();
    return std::nullopt;
}

std::optional<WindowStartError> readMedia(const QJsonObject& args, WindowStart& start) {
    const std::optional<QVariantList> list = readMediaList(args);
    if (!list) return WindowStartError{QStringLiteral("\"mediaList\" is not a list of objects")};
    start.mediaList = *list;
    const QJsonValue index = args.value(QLatin1String("currentIndex"));
    if (!absent(index)) {
        // The range test keeps the cast to int defined: 2.0 becomes 2, 2.5 fails the truncation
        // test and 3000000000 is too large. Negative whole numbers within the range pass.
        const double d = index.toDouble(std::nan(""));
        if (!index.isDouble() || d != std::trunc(d) || std::abs(d) > 2147483647.0)
            return WindowStartError{QStringLiteral("\"currentIndex\" is not an integer")};
        start.currentIndex = int(d);
    }
    if (auto error = readOptionalText(args, "conversationID", start.conversationID)) return error;
    const QJsonValue restrict = args.value(QLatin1String("restrictToSameMediaType"));
    if (!absent(restrict)) {
        if (!restrict.isBool()) return WindowStartError{QStringLiteral("\"restrictToSameMediaType\" is not a boolean")};
        start.restrictToSameMediaType = restrict.toBool();
    }
    return std::nullopt;
}
}  // namespace

std::variant<WindowStart, WindowStartError> readWindowStart(const QString& arguments) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(arguments.toUtf8(), &parseError);
    if (!doc.isObject()) return WindowStart{};
    const QJsonObject args = doc.object();
    WindowStart start;
    // A missing or non-text "type" reads as an empty string, so it ends in the none branch and not
    // as an error.
    const QString type = args.value(QLatin1String("type")).toString();
    if (type == QLatin1String("settings"))
        start.kind = WindowKind::settings;
    else if (type == QLatin1String("mediaPreview"))
        start.kind = WindowKind::mediaPreview;
    else if (type == QLatin1String("imageEditor"))
        start.kind = WindowKind::imageEditor;
    else {
        start.kind = WindowKind::none;
        // Returns before "mainWindowId" is read, so a start of kind none carries defaults only.
        return start;
    }
    if (auto error = readOptionalText(args, "mainWindowId", start.mainWindowId)) return *error;
    if (start.kind == WindowKind::mediaPreview) {
        if (auto error = readMedia(args, start)) return *error;
    } else if (start.kind == WindowKind::imageEditor) {
        std::optional<QString> path;
        if (auto error = readOptionalText(args, "imagePath", path)) return *error;
        // A missing path becomes an empty string, not an error.
        start.imagePath = path.value_or(QString());
    }
    return start;
}

WindowLook windowLook(WindowKind kind) {
    switch (kind) {
    case WindowKind::settings:
        return {QSize(800, 700), QSize(600, 450), QStringLiteral("设置")};
    case WindowKind::mediaPreview:
        return {QSize(900, 700), QSize(600, 450), QStringLiteral("媒体预览")};
    case WindowKind::imageEditor:
        return {QSize(800, 600), QSize(400, 310), QStringLiteral("图片编辑")};
    case WindowKind::main:
    case WindowKind::none:
        break;
    }
    return mainWindowLook();
}

}  // namespace velora
