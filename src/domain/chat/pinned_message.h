#pragma once

#include "shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace velora {

// One entry of a group's "pinned_message" field:
// [{"msgID": message id, "text": preview text}, ...].
struct PinnedMessage {
    QString msgID;
    QString text;

    // Absent keys, and values that are not texts, read as empty texts.
    static PinnedMessage fromJson(const QJsonObject& json);
    OrderedJsonObject toJson() const;

    // Empty for an empty text and for a text that is not a JSON list of objects.
    static QList<PinnedMessage> listFromJsonString(const QString& text);
    static QString listToJsonString(const QList<PinnedMessage>& list);

    bool operator==(const PinnedMessage&) const = default;
};

}  // namespace velora
