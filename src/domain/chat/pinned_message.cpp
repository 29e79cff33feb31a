/*
 * Reads and writes the list of pinned messages held in a group field, tolerant within an entry but
 * strict about the list's shape.
 */
#include "domain/chat/pinned_message.h"

#include "domain/chat/payload_json.h"

#include <QJsonArray>

namespace velora {

PinnedMessage PinnedMessage::fromJson(const QJsonObject& json) {
    PinnedMessage pinned;
    // toString() gives an empty text for a number or a missing key, so a damaged entry stays in
    // the list with empty members.
    pinned.msgID = json.value(QLatin1String("msgID")).toString();
    pinned.text = json.value(QLatin1String("text")).toString();
    return pinned;
}

OrderedJsonObject PinnedMessage::toJson() const {
    OrderedJsonObject json;
    json.insert(u"msgID", msgID);
    json.insert(u"text", text);
    return json;
}

QList<PinnedMessage> PinnedMessage::listFromJsonString(const QString& text) {
    if (text.isEmpty()) return {};
    const std::optional<QJsonValue> json = decodeJson(text);
    if (!json || !json->isArray()) return {};
    const QJsonArray array = json->toArray();
    QList<PinnedMessage> list;
    list.reserve(array.size());
    for (const QJsonValue& entry : array) {
        // One entry that is not an object empties the whole result: [{"msgID": "a"}, 3] gives no
        // entries, not one.
        if (!entry.isObject()) return {};
        list.append(fromJson(entry.toObject()));
    }
    return list;
}

QString PinnedMessage::listToJsonString(const QList<PinnedMessage>& list) {
    OrderedJsonArray array;
    for (const PinnedMessage& pinned : list) array.append(pinned.toJson());
    return QString::fromUtf8(array.toJson());
}

}  // namespace velora
