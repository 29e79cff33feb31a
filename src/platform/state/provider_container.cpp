/*
 * Keeps state holders in a map ordered by provider id and family key. Reads and watches both go
 * through holderFor, which returns the stored holder or builds one; a watch then adds a connection
 * to the holder's change signal and one to the watcher's destruction. A discarded holder leaves
 * the map before it is deleted, so a lookup in between builds a fresh one instead of finding the
 * dying one. Nothing is locked, so calls belong on the container's own thread.
 */
#include "platform/state/provider_container.h"

#include "platform/async/next_frame.h"
#include "platform/logging/log_util.h"

#include <QWidget>

#include <algorithm>

namespace velora {

namespace {
QPointer<ProviderContainer>& rootRef() {
    static QPointer<ProviderContainer> root;
    return root;
}

QString holderName(const ProviderBase& provider, const QString& key) {
    if (!provider.isFamily()) return provider.name();
    return provider.name() + QLatin1Char('(') + key + QLatin1Char(')');
}
}  // namespace

ProviderContainer::ProviderContainer(QObject* parent) : QObject(parent) {}

ProviderContainer::~ProviderContainer() {
    // Holders may read or watch while they end; let them find an empty map
    // and make sure no subscription calls back into this half-gone container.
    auto entries = std::move(entries_);
    // A moved-from map is not guaranteed to be empty, so it is cleared explicitly.
    entries_.clear();
    for (auto& [key, entry] : entries)
        for (auto& w : entry.watches) {
            QObject::disconnect(w.changedConn);
            QObject::disconnect(w.destroyedConn);
        }
    // Deleting the holders here, not leaving them to QObject as children, ends them while the
    // container's members still exist.
    for (auto& [key, entry] : entries) delete entry.holder;
}

ProviderContainer* ProviderContainer::of(const QWidget* widget) {
    // Only direct children are searched at each step, so the nearest ancestor wins and a container
    // deeper in another branch is not picked up.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* c = w->findChild<ProviderContainer*>(QString(), Qt::FindDirectChildrenOnly)) return c;
    return nullptr;
}

ProviderContainer* ProviderContainer::root() { return rootRef().data(); }

void ProviderContainer::setRoot(ProviderContainer* container) { rootRef() = container; }

QStringList ProviderContainer::keys(const ProviderBase& family) const {
    QStringList out;
    for (const auto& [key, entry] : entries_)
        if (key.first == family.id()) out << key.second;
    return out;
}

QObject* ProviderContainer::holderFor(const ProviderBase& provider, const QString& key) {
    const Key k{provider.id(), key};
    if (auto it = entries_.find(k); it != entries_.end()) return it->second.holder;
    // Catches cycles of any length: if creating A reads B and creating B reads A, A is still on
    // this stack and the inner read gets nullptr instead of recursing without end.
    if (std::find(creating_.begin(), creating_.end(), k) != creating_.end()) {
        Log::e(QStringLiteral("[ProviderContainer] ") + holderName(provider, key) +
               QStringLiteral(" reads itself while it is being created"));
        return nullptr;
    }
    creating_.push_back(k);
    QObject* holder = provider.createHolder(*this, key);
    creating_.pop_back();
    if (!holder) return nullptr;
    holder->setParent(this);
    Entry entry;
    entry.provider = &provider;
    entry.holder = holder;
    entries_.emplace(k, std::move(entry));
    // The check is deferred because addWatch calls this first and subscribes afterwards; an
    // immediate check would find no watcher.
    if (!provider.options().keepAlive) scheduleUnwatchedCheck(k);
    return holder;
}

QObject* ProviderContainer::addWatch(const ProviderBase& provider, const QString& key, QObject* watcher,
                                     ErasedChange onChange) {
    QObject* holder = holderFor(provider, key);
    if (!holder || !watcher) return holder;
    const Key k{provider.id(), key};
    auto& watches = entries_.at(k).watches;
    // A watcher holds one subscription per holder: a second watch replaces it.
    auto same = std::find_if(watches.begin(), watches.end(), [watcher](const Watch& w) { return w.watcherId == watcher; });
    if (same != watches.end()) {
        QObject::disconnect(same->changedConn);
        QObject::disconnect(same->destroyedConn);
        watches.erase(same);
    }
    Watch w;
    w.watcherId = watcher;
    w.watcher = watcher;
    w.onChange = std::move(onChange);
    connectChanged(w, holder);
    // The QPointer is already null when destroyed() is emitted, so the subscription is found by
    // the watcher's address. Capturing the key instead of the entry keeps this connection valid
    // across a rebuild.
    w.destroyedConn = connect(watcher, &QObject::destroyed, this, [this, k, watcher]() { removeWatch(k.first, k.second, watcher); });
    watches.push_back(std::move(w));
    return holder;
}

void ProviderContainer::removeWatch(quint64 providerId, const QString& key, const QObject* watcher) {
    auto it = entries_.find({providerId, key});
    if (it == entries_.end()) return;
    auto& watches = it->second.watches;
    auto w = std::find_if(watches.begin(), watches.end(), [watcher](const Watch& x) { return x.watcherId == watcher; });
    if (w == watches.end()) return;
    QObject::disconnect(w->changedConn);
    QObject::disconnect(w->destroyedConn);
    watches.erase(w);
    // Disposal is immediate here, so unwatching and then watching again yields a fresh holder with
    // its initial state.
    if (watches.empty() && !it->second.provider->options().keepAlive) {
        QObject* holder = it->second.holder;
        entries_.erase(it);
        dispose(holder);
    }
}

void ProviderContainer::connectChanged(Watch& watch, QObject* holder) {
    auto* notifier = qobject_cast<NotifierBase*>(holder);
    if (!notifier || !watch.watcher) return;
    // The callback is copied because the Watch itself moves between vectors. With the watcher as
    // context, the connection ends when the watcher does.
    ErasedChange fn = watch.onChange;
    watch.changedConn = connect(notifier, &NotifierBase::changed, watch.watcher.data(), [fn, holder]() { fn(holder); });
}

void ProviderContainer::invalidateEntry(quint64 providerId, const QString& key) {
    const Key k{providerId, key};
    auto it = entries_.find(k);
    if (it == entries_.end()) return;
    const ProviderBase* provider = it->second.provider;
    QObject* old = it->second.holder;
    std::vector<Watch> watches = std::move(it->second.watches);
    entries_.erase(it);
    // The old holder lives on until its deferred deletion, and its late changes must not reach the
    // watchers.
    for (auto& w : watches) QObject::disconnect(w.changedConn);
    dispose(old);
    std::erase_if(watches, [](Watch& w) {
        if (w.watcher) return false;
        QObject::disconnect(w.destroyedConn);
        return true;
    });
    if (watches.empty()) return;  // the next read builds a fresh one

    // Watched: rebuild at once and hand the fresh holder to every watcher.
    QPointer<QObject> fresh = holderFor(*provider, key);
    if (!fresh) {
        for (auto& w : watches) QObject::disconnect(w.destroyedConn);
        return;
    }
    // Callbacks may watch or unwatch and so alter entry.watches, hence the loop below runs over
    // its own copy.
    std::vector<std::pair<QPointer<QObject>, ErasedChange>> calls;
    auto& entry = entries_.at(k);
    for (auto& w : watches) {
        connectChanged(w, fresh.data());
        calls.emplace_back(w.watcher, w.onChange);
        entry.watches.push_back(std::move(w));
    }
    for (auto& [watcher, fn] : calls) {
        // A callback may have changed the container; stop once it has.
        auto now = entries_.find(k);
        // If a callback invalidates this holder again, the nested call has already handed out the
        // newer one; going on would pass the old holder to the remaining watchers.
        if (!fresh || now == entries_.end() || now->second.holder != fresh.data()) break;
        if (watcher && fn) fn(fresh.data());
    }
}

void ProviderContainer::invalidateProvider(quint64 providerId) {
    // Keys are collected first because invalidateEntry erases and inserts map entries; a key that
    // has gone by its turn is skipped there.
    std::vector<Key> doomed;
    for (const auto& [key, entry] : entries_)
        if (key.first == providerId) doomed.push_back(key);
    for (const auto& k : doomed) invalidateEntry(k.first, k.second);
}

void ProviderContainer::resetForSignOut() {
    std::vector<Key> doomed;
    for (const auto& [key, entry] : entries_)
        if (entry.provider->options().resetOnSignOut) doomed.push_back(key);
    for (const auto& k : doomed) invalidateEntry(k.first, k.second);
}

void ProviderContainer::scheduleUnwatchedCheck(const Key& key) {
    QPointer<QObject> holder = entries_.at(key).holder;
    microtask(this, [this, key, holder]() {
        auto it = entries_.find(key);
        // The key may by now belong to a newer holder, which has a check of its own.
        if (!holder || it == entries_.end() || it->second.holder != holder.data()) return;
        if (!it->second.watches.empty()) return;
        entries_.erase(it);
        dispose(holder.data());
    });
}

void ProviderContainer::dispose(QObject* holder) {
    // The holder stays a child of the container, so it still goes with it if the deferred deletion
    // has not run.
    if (holder) holder->deleteLater();
}

}  // namespace velora
