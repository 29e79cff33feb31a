/*
 * Loads, stores and reorders the list of submitted keywords; recorded() is pure, so its caller
 * must pass the result to store() to keep it.
 */
#include "features/search/presentation/pages/search_history.h"

#include "core/storage/preference_store.h"
#include "platform/logging/log_util.h"

namespace velora {

QStringList SearchHistory::load() { return PreferenceStore::instance().getStringList(kKey).value_or(QStringList{}); }

void SearchHistory::store(const QStringList& history) {
    if (!PreferenceStore::instance().setStringList(kKey, history))
        Log::w(QStringLiteral("[Search] the search history was not written"));
}

QStringList SearchHistory::recorded(const QStringList& history, const QString& keyword) {
    const QString entry = keyword.trimmed();
    if (entry.isEmpty()) return history;
    QStringList next{entry};
    for (const QString& old : history) {
        // The new entry already counts, so at most 11 older ones follow it; the oldest fall off
        // the end.
        if (next.size() >= kMaxEntries) break;
        // The comparison is case-sensitive: "Abc" and "abc" stay two entries.
        if (old == entry || old.trimmed().isEmpty()) continue;
        next.append(old);
    }
    return next;
}

}  // namespace velora
