#pragma once

#include "core/storage/owner_files.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <list>

namespace velora {

// Downloads given up for what their address sent: more than their bound, or
// not within the time a download of their kind may take. Such an address
// answers the same way at every asking, so asking again only draws the same
// bytes again: a refusal is kept while its holder lives (the process, for
// the media cache and the picture loader), by address and bound, and by a
// scope the holder may name (the file it was to fill). A larger bound,
// another scope or another address is asked as usual.
//
// A refusal is kept as a digest of its address and scope, whatever their
// length, and the record holds at most its bound of them, the least
// recently met going first: a peer who sends ever new refused addresses
// grows it no further, and an address it forgot costs one more attempt.
class RefusedDownloads {
public:
    // More than the covers and pictures of the chats one reads in a
    // session; about 150 bytes each.
    static constexpr int kMaxEntries = 4096;

    explicit RefusedDownloads(int maxEntries = kMaxEntries) : max_(std::max(1, maxEntries)) {}

    void refuse(const QString& address, qint64 bound, const QString& scope = {}) {
        Key key = keyOf(address, bound, scope);
        if (const auto it = refused_.constFind(key); it != refused_.constEnd()) {
            recency_.splice(recency_.begin(), recency_, *it);
            return;
        }
        recency_.push_front(key);
        refused_.insert(std::move(key), recency_.begin());
        while (refused_.size() > max_) {
            refused_.remove(recency_.back());
            recency_.pop_back();
        }
    }
    bool refuses(const QString& address, qint64 bound, const QString& scope = {}) const {
        const auto it = refused_.constFind(keyOf(address, bound, scope));
        if (it == refused_.constEnd()) return false;
        recency_.splice(recency_.begin(), recency_, *it);
        return true;
    }
    int size() const { return int(refused_.size()); }

private:
    struct Key {
        QByteArray digest;  // of the scope and the address
        qint64 bound = 0;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) { return qHashMulti(seed, key.digest, key.bound); }
    };
    static Key keyOf(const QString& address, qint64 bound, const QString& scope) {
        // The scope's length first, so that no scope and address run into
        // another pair's.
        const QByteArray scopeBytes = digestInput(scope);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(QByteArray::number(scopeBytes.size()).append(':'));
        hash.addData(scopeBytes);
        hash.addData(digestInput(address));
        return Key{hash.result(), bound};
    }

    int max_;
    // Most recently met first.
    mutable std::list<Key> recency_;
    QHash<Key, std::list<Key>::iterator> refused_;
};

}  // namespace velora
