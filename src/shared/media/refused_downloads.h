#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QtGlobal>

namespace velora {

// Downloads given up for what their address sent: more than their bound, or
// not within the time a download of their kind may take. Such an address
// answers the same way at every asking, so asking again only draws the same
// bytes again: a refusal is kept for as long as its holder lives (the
// process, for the media cache and the picture loader), by address and
// bound, and by a scope the holder may name (the file it was to fill). A
// larger bound, another scope or another address is asked as usual.
class RefusedDownloads {
public:
    void refuse(const QString& address, qint64 bound, const QString& scope = {}) {
        refused_.insert(Key{scope, address, bound});
    }
    bool refuses(const QString& address, qint64 bound, const QString& scope = {}) const {
        return refused_.contains(Key{scope, address, bound});
    }

private:
    struct Key {
        QString scope;
        QString address;
        qint64 bound = 0;
        bool operator==(const Key&) const = default;
        friend size_t qHash(const Key& key, size_t seed = 0) {
            return qHashMulti(seed, key.scope, key.address, key.bound);
        }
    };
    QSet<Key> refused_;
};

}  // namespace velora
