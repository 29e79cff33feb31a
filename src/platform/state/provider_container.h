#pragma once

#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

class QWidget;

namespace velora {

// Owns the state holders of one window (the main window and the settings
// window each have one; make it a child of the window so that views find it
// with of()).
//
//  - read() gives the holder, creating it on first use.
//  - watch() reads and subscribes a view (or another holder): `onChange` runs
//    on every change of the holder's state and, after an invalidation, with
//    the fresh holder. The subscription ends with the watcher or unwatch().
//  - invalidate() discards a holder (or a whole family); the next read builds
//    a fresh one, and a watched holder is rebuilt at once and its watchers told.
//  - holders without keepAlive are disposed when their last watcher leaves.
//
// Discarded holders are deleted with deleteLater(), so a holder may
// invalidate itself from one of its own operations; code that awaits inside a
// holder guards its liveness as everywhere else.
class ProviderContainer : public QObject {
    Q_OBJECT
public:
    explicit ProviderContainer(QObject* parent = nullptr);
    ~ProviderContainer() override;

    // The container owned by `widget` or its nearest ancestor, or nullptr.
    static ProviderContainer* of(const QWidget* widget);

    // The main window's container, set by its root application and read by
    // code that runs outside any view; nullptr until set and after it ends.
    static ProviderContainer* root();
    static void setRoot(ProviderContainer* container);

    template <typename T>
    T* read(const Provider<T>& provider) {
        return static_cast<T*>(holderFor(provider, QString()));
    }
    template <typename T>
    T* read(const ProviderFamily<T>& family, const QString& key) {
        return static_cast<T*>(holderFor(family, key));
    }

    template <typename T>
    T* watch(const Provider<T>& provider, QObject* watcher, std::type_identity_t<std::function<void(T*)>> onChange) {
        static_assert(std::is_base_of_v<NotifierBase, T>, "only notifiers can be watched");
        return static_cast<T*>(addWatch(provider, QString(), watcher, erase<T>(std::move(onChange))));
    }
    template <typename T>
    T* watch(const ProviderFamily<T>& family, const QString& key, QObject* watcher,
             std::type_identity_t<std::function<void(T*)>> onChange) {
        static_assert(std::is_base_of_v<NotifierBase, T>, "only notifiers can be watched");
        return static_cast<T*>(addWatch(family, key, watcher, erase<T>(std::move(onChange))));
    }

    template <typename T>
    void unwatch(const Provider<T>& provider, QObject* watcher) {
        removeWatch(provider.id(), QString(), watcher);
    }
    template <typename T>
    void unwatch(const ProviderFamily<T>& family, const QString& key, QObject* watcher) {
        removeWatch(family.id(), key, watcher);
    }

    // Whether a holder exists now (reading would not create one).
    template <typename T>
    bool exists(const Provider<T>& provider) const {
        return entries_.count({provider.id(), QString()}) > 0;
    }
    template <typename T>
    bool exists(const ProviderFamily<T>& family, const QString& key) const {
        return entries_.count({family.id(), key}) > 0;
    }
    // The keys of a family's living members, in key order.
    QStringList keys(const ProviderBase& family) const;

    template <typename T>
    void invalidate(const Provider<T>& provider) {
        invalidateEntry(provider.id(), QString());
    }
    template <typename T>
    void invalidate(const ProviderFamily<T>& family, const QString& key) {
        invalidateEntry(family.id(), key);
    }
    // Every member of the family.
    template <typename T>
    void invalidate(const ProviderFamily<T>& family) {
        invalidateProvider(family.id());
    }
    // Everything a sign-out resets: every holder whose provider has
    // resetOnSignOut, in the order the providers were declared. Where the
    // order matters more finely, invalidate one by one instead.
    void resetForSignOut();

private:
    using ErasedChange = std::function<void(QObject*)>;
    struct Watch {
        const QObject* watcherId = nullptr;  // identity only; never dereferenced
        QPointer<QObject> watcher;
        ErasedChange onChange;
        QMetaObject::Connection changedConn;
        QMetaObject::Connection destroyedConn;
    };
    struct Entry {
        const ProviderBase* provider = nullptr;
        QObject* holder = nullptr;
        std::vector<Watch> watches;
    };
    using Key = std::pair<quint64, QString>;

    template <typename T>
    static ErasedChange erase(std::function<void(T*)> fn) {
        return [fn = std::move(fn)](QObject* holder) {
            if (fn) fn(static_cast<T*>(holder));
        };
    }

    QObject* holderFor(const ProviderBase& provider, const QString& key);
    QObject* addWatch(const ProviderBase& provider, const QString& key, QObject* watcher, ErasedChange onChange);
    void removeWatch(quint64 providerId, const QString& key, const QObject* watcher);
    void connectChanged(Watch& watch, QObject* holder);
    void invalidateEntry(quint64 providerId, const QString& key);
    void invalidateProvider(quint64 providerId);
    void scheduleUnwatchedCheck(const Key& key);
    void dispose(QObject* holder);

    std::map<Key, Entry> entries_;
    std::vector<Key> creating_;
};

// The container a start-up registration works in: the given one while it
// lives, or, when none was given, the root container of the moment of each call.
class ContainerRef {
public:
    explicit ContainerRef(ProviderContainer* pinned = nullptr) : pinned_(pinned), hasPinned_(pinned != nullptr) {}
    ProviderContainer* get() const { return hasPinned_ ? pinned_.data() : ProviderContainer::root(); }

private:
    QPointer<ProviderContainer> pinned_;
    bool hasPinned_;
};

}  // namespace velora
