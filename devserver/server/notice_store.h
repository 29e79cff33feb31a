#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace velora::devserver {

class AccountDb;

// A system notice as the REST API serves it.
struct Notice {
    qint64 id = 0;
    QString title;
    QString content;  // HTML
    QJsonValue type;  // 1 system, 2 update, 3 maintenance, 4 article, or a text
    qint64 createdAtMs = 0;
    bool isTop = false;
    QString url;
    QString coverUrl;
    QString articleUrl;

    QJsonObject toJson() const;
};

// The notices and the version of their list, which every publication raises
// (to at least the publication time in milliseconds, so a client's cached
// version from an older data folder never hides new notices).
class NoticeStore {
public:
    explicit NoticeStore(AccountDb& db) : db_(db) {}

    qint64 version() const;
    QList<Notice> all() const;
    std::optional<Notice> find(qint64 id) const;
    // Stores the notice and raises the version; the stored notice.
    std::optional<Notice> publish(const Notice& notice, qint64 nowMs);

private:
    AccountDb& db_;
};

}  // namespace velora::devserver
