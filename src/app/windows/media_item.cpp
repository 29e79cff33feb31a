/*
 * Turns the media list in a window's JSON arguments into variant maps, all or nothing.
 */
#include "app/windows/media_item.h"

#include <QJsonArray>

namespace velora {

std::optional<QVariantList> readMediaList(const QJsonObject& args) {
    const QJsonValue value = args.value(QStringLiteral("mediaList"));
    if (value.isUndefined() || value.isNull()) return QVariantList();
    if (!value.isArray()) return std::nullopt;
    QVariantList list;
    for (const QJsonValue& item : value.toArray()) {
        // One bad item refuses the whole list: an object followed by 5 gives nothing.
        if (!item.isObject()) return std::nullopt;
        list.append(item.toObject().toVariantMap());
    }
    return list;
}

}  // namespace velora
