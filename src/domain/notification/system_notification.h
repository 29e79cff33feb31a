#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace velora {

// One notice the operator published. Read from the server's answers and from
// the per-user cache (same keys, "content" included: an article's card shows
// it as its only text).
struct SystemNotification {
    QString id;
    QString title;
    QString content;              // HTML body
    std::optional<QString> type;  // "system", "update", "maintenance", "article" or a server text
    qint64 createdAt = 0;         // milliseconds since the epoch
    bool isTop = false;
    std::optional<QString> url;
    std::optional<QString> coverUrl;
    std::optional<QString> articleUrl;

    static SystemNotification fromJson(const QJsonObject& json);
    // All nine keys.
    QJsonObject toJson() const;
    // What the cache keeps: all nine keys, as toJson(). A cache written
    // without "content" (as older builds wrote it) counts as out of date.
    QJsonObject toCacheJson() const;

    // A JSON integer 1-4 names the kind; another integer its decimal text;
    // any other value its text form (a text "4" stays "4"); null stays none.
    static std::optional<QString> parseType(const QJsonValue& value);

    bool operator==(const SystemNotification&) const = default;
};

// JSON numbers arrive as doubles: an integral one is an integer.
std::optional<qint64> jsonInteger(const QJsonValue& value);
// jsonText of a value; none for null or an absent value.
std::optional<QString> optionalJsonText(const QJsonValue& value);
// jsonInteger, or else the text form read as a decimal integer.
std::optional<qint64> jsonIntegerOrText(const QJsonValue& value);

}  // namespace velora
