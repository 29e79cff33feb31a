// Message search over what the user can see: keywords, element types,
// senders and a time window; over all chats (pages of chats, each with its
// number of hits and, when it is the only one, the hit) or within one chat
// (pages of hits, newest first).
#include "devserver/core/chat_core.h"
#include "devserver/core/message_access.h"
#include "devserver/core/message_actions.h"
#include "devserver/core/message_search.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>

namespace velora::devserver {

namespace {
constexpr int kAllPageSize = 10;
constexpr int kOnePageSize = 20;
constexpr int kMaxPageSize = 100;
// This is 2^53 - 1, the end of the range in which a JSON number held as a double keeps every
// integer exact.
constexpr qint64 kMaxTime = 9007199254740991LL;

// Zero or a negative size selects the fallback and larger ones are capped: 0 gives the fallback,
// 30 stays 30, 500 becomes 100. The cap is applied in 64 bits, before the narrowing to int.
int pageSizeOf(qint64 asked, int fallback) {
    return asked <= 0 ? fallback : static_cast<int>(std::min<qint64>(asked, kMaxPageSize));
}

OpResult search(OpContext& ctx, const QJsonObject& args) {
    // Argument errors gather in this object and are answered once, at the ok() check below, so the
    // parsing in between runs on after a bad value and its result is then dropped.
    OpArgs a(args);
    const QStringList keywords = a.texts("keywordList", 20, 256);
    const int matchType = static_cast<int>(a.integer("keywordListMatchType", 0, 1, 0));
    const QStringList senders = a.texts("senderUserIDList", 200, 128);
    const QString conversationID = a.text("conversationID", 200);
    const qint64 position = a.integer("searchTimePosition", 0, kMaxTime, 0);
    const qint64 period = a.integer("searchTimePeriod", 0, kMaxTime, 0);
    const qint64 pageSize = a.integer("pageSize", -1000000, 1000000, 0);
    const qint64 pageIndex = a.integer("pageIndex", 0, 1000000, 0);
    SearchFilter filter;
    const QJsonValue types = args.value(QLatin1String("messageTypeList"));
    // A missing or null list is accepted and leaves filter.types empty.
    if (!types.isUndefined() && !types.isNull()) {
        if (!types.isArray() || types.toArray().size() > 20) a.reject(QStringLiteral("messageTypeList is invalid"));
        for (const auto& t : types.toArray()) {
            // A fractional number such as 1.5 reads as the default -1 here instead of being cut
            // down to 1.
            if (!t.isDouble() || t.toInt(-1) < SDK_ELEM_TYPE_TEXT || t.toInt(-1) > SDK_ELEM_TYPE_MERGER)
                a.reject(QStringLiteral("messageTypeList holds an invalid type"));
            filter.types << t.toInt();
        }
    }
    if (!a.ok()) return a.invalid();

    // Keywords pass through the index class's own fold(), and empty ones are dropped, so a list of
    // nothing but empty strings leaves the filter without keywords.
    for (const auto& k : keywords)
        if (!k.isEmpty()) filter.keywords << MessageSearchIndex::fold(k);
    filter.allKeywords = matchType == 1;
    filter.senders = senders;
    // Position T with period P: from T - P up to T; a zero position means
    // now, a zero period no lower limit; both zero: no window at all.
    if (position > 0 || period > 0) {
        // With position 1000 and period 300 the window runs from 700 to 1000; with position 0 and
        // period 300 at time 5000 it runs from 4700 to 5000. A position without a period sets only
        // the upper end.
        const qint64 upper = position > 0 ? position : Clock::instance().nowSecs();
        filter.to = upper;
        if (period > 0) filter.from = upper - period;
    }

    ChatCore& core = ctx.core;
    const QString viewer = ctx.userID;
    const QList<ThreadScope> scopes = MessageAccess(core).scopeOf(viewer);
    MessageSearchIndex index(core);
    MessageStore messages(core);
    // Gives nothing for an id the message store does not find; the callers skip it, so a list can
    // be shorter than the count beside it.
    auto messageJson = [&](const QString& id) -> std::optional<QJsonObject> {
        const auto m = messages.find(id);
        if (!m) return std::nullopt;
        return messages.toJson(*m, viewer);
    };

    QJsonArray items;
    int total = 0;
    if (!conversationID.isEmpty()) {
        // The conversation is looked up only among the viewer's own scopes. One that is not there
        // yields a total of 0 and no items, the same as a search without hits, and not an error.
        const auto scope = std::find_if(scopes.begin(), scopes.end(),
                                        [&](const ThreadScope& s) { return s.conversationID == conversationID; });
        if (scope != scopes.end()) {
            // The total covers all hits in the chat while the list holds one page, so a page past
            // the end still returns the item with its count and an empty list.
            total = index.count(viewer, *scope, filter);
            const int size = pageSizeOf(pageSize, kOnePageSize);
            QJsonArray list;
            if (total > 0)
                for (const auto& id : index.page(viewer, *scope, filter, static_cast<int>(pageIndex) * size, size))
                    if (const auto o = messageJson(id)) list.append(*o);
            if (total > 0)
                items.append(QJsonObject{{QStringLiteral("conversationID"), conversationID},
                                         {QStringLiteral("messageCount"), total},
                                         {QStringLiteral("messageList"), list}});
        }
    } else {
        // Hits come back keyed by thread, while the caller knows chats by conversation id, so this
        // maps one to the other.
        QHash<QString, QString> conversationOf;
        for (const auto& s : scopes) conversationOf.insert(s.thread, s.conversationID);
        const auto hits = index.hitsByThread(viewer, scopes, filter);
        // In this branch the total is the number of chats with hits, not the number of messages.
        total = static_cast<int>(hits.size());
        const int size = pageSizeOf(pageSize, kAllPageSize);
        // Page 2 of size 10 covers entries 20 to 29; a start past the last entry leaves the loop
        // without a turn and the items empty.
        const qint64 first = pageIndex * size;
        for (qint64 i = first; i < std::min<qint64>(first + size, hits.size()); ++i) {
            const auto& h = hits.at(static_cast<int>(i));
            QJsonArray list;
            // Several hits are paged within their chat by the caller.
            if (h.count == 1)
                if (const auto o = messageJson(h.newestMsgID)) list.append(*o);
            items.append(QJsonObject{{QStringLiteral("conversationID"), conversationOf.value(h.thread)},
                                     {QStringLiteral("messageCount"), h.count},
                                     {QStringLiteral("messageList"), list}});
        }
    }
    return OpResult::ok(QJsonObject{{QStringLiteral("totalCount"), total},
                                    {QStringLiteral("messageSearchResultItems"), items}});
}
}  // namespace

void addSearchOps(ChatCore& core) { core.ops().add(QStringLiteral("message.search"), &search); }

}  // namespace velora::devserver
