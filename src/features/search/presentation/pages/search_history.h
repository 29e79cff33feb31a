#pragma once

#include <QString>
#include <QStringList>

namespace velora {

// The keywords submitted on the search page, newest first. Kept in the
// preference store itself rather than per user: every account of the
// machine shares one list.
class SearchHistory {
public:
    static constexpr int kMaxEntries = 12;
    static inline const QString kKey = QStringLiteral("search_history_keywords");

    // The stored list; empty when there is none or it cannot be read.
    static QStringList load();
    // Writes the whole list; a failed write only leaves the old list stored.
    static void store(const QStringList& history);
    // The history after submitting `keyword`: the trimmed keyword first, its
    // exact earlier copies and blank entries dropped, cut to kMaxEntries.
    // A blank keyword leaves the history as it is.
    static QStringList recorded(const QStringList& history, const QString& keyword);
};

}  // namespace velora
