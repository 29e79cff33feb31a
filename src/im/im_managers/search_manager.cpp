/*
 * Runs keyword searches through the SDK's message service and prepares the found text for display.
 * The two narrower searches fill in options and hand over to the general one, which awaits the
 * SDK, strips revoked messages and corrects the counts before answering. Highlighting and snippet
 * building are separate, synchronous steps on plain strings. They share no state with the
 * searches, so they can be called in any order.
 */
#include "im/im_managers/search_manager.h"

#include "im/im_managers/im_sdk.h"
#include "domain/chat/chat_message.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/logging/log_util.h"
#include "shared/utils/text_cut.h"

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace velora {

namespace {

constexpr qsizetype snippetLength = 50;
// How much text a snippet keeps ahead of the hit; it counts towards the snippet's length.
constexpr qsizetype snippetLead = 20;
const QString ellipsis = QStringLiteral("...");

}  // namespace

QCoro::Task<std::optional<SdkMessageSearchResult>> SearchManager::searchLocalMessages(QStringList keywordList,
                                                                                     int pageSize,
                                                                                     LocalSearchOptions options) {
    try {
        SdkMessageSearchParam param;
        param.conversationID = options.conversationID;
        param.keywordList = keywordList;
        param.messageTypeList = options.messageTypeList;
        param.pageIndex = options.pageIndex;
        param.pageSize = pageSize;
        param.searchTimePeriod = options.searchTimePeriod;
        param.searchTimePosition = options.searchTimePosition;
        param.senderUserIDList = options.userIDList;
        const SdkResult<SdkMessageSearchResult> result = co_await imSdk().messages().searchLocalMessages(param);
        if (!result.ok()) {
            Log::e(QStringLiteral("搜索本地消息失败: ") + result.desc);
            co_return std::nullopt;
        }
        // A success without data becomes an empty result, so nothing is answered only on failure.
        SdkMessageSearchResult found = result.data.value_or(SdkMessageSearchResult{});
        // Runs after the SDK has cut its page, so a page can come back shorter than pageSize.
        // Whether a conversation was given decides what totalCount counts.
        dropRevoked(found, options.conversationID.has_value());
        Log::i(QStringLiteral("搜索本地消息成功: ") + QString::number(found.totalCount) + QStringLiteral(" 条结果"));
        co_return found;
    } catch (const std::exception& e) {
        Log::e(QStringLiteral("搜索本地消息异常: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

void SearchManager::dropRevoked(SdkMessageSearchResult& result, bool oneConversation) {
    auto& items = result.messageSearchResultItems;
    // Walks backwards because removeAt shifts only the items behind i, which are already done.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        SdkMessageSearchResultItem& item = items[i];
        const qsizetype dropped = item.messageList.removeIf(
            [](const SdkMessage& m) { return ChatMessage::fromSdkMessage(m).isRevoked(); });
        // An item that lost nothing stays as it came, even with an empty message list.
        if (dropped == 0) continue;
        // The count may exceed the listed messages: with 12 hits, 10 listed and 2 of those
        // revoked, 10 remain and the item stays.
        item.messageCount = std::max(0, item.messageCount - int(dropped));
        // One conversation counts hits; all of them count conversations with hits.
        if (oneConversation) result.totalCount = std::max(0, result.totalCount - int(dropped));
        if (item.messageCount > 0) continue;
        items.removeAt(i);
        // In one conversation the total was already lowered by the dropped hits, so removing the
        // item takes nothing more off.
        if (!oneConversation) result.totalCount = std::max(0, result.totalCount - 1);
    }
}

QCoro::Task<std::optional<SdkMessageSearchResult>> SearchManager::searchAllMessages(QStringList keywordList,
                                                                                   int pageIndex) {
    LocalSearchOptions options;
    options.pageIndex = pageIndex;
    // No conversation is set, so totalCount counts conversations here.
    const std::optional<SdkMessageSearchResult> result =
        co_await searchLocalMessages(std::move(keywordList), 10, options);
    co_return result;
}

QCoro::Task<std::optional<SdkMessageSearchResult>> SearchManager::searchConversationMessages(
    QString conversationID, QStringList keywordList, int pageIndex, int pageSize) {
    LocalSearchOptions options;
    options.conversationID = conversationID;
    options.pageIndex = pageIndex;
    const std::optional<SdkMessageSearchResult> result =
        co_await searchLocalMessages(std::move(keywordList), pageSize, options);
    co_return result;
}

QString SearchManager::highlightKeywords(const QStringList& keywordList, const QString& text) {
    // Hits are found on the plain text only; `shown` carries each hit in the
    // case of the first keyword (in list order) that covers it.
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    QString shown = text;
    // Runs from last to first so that earlier keywords overwrite later ones: "AB" and "bc" on
    // "abc" show "ABc".
    for (auto k = keywordList.size() - 1; k >= 0; --k) {
        const QString& keyword = keywordList.at(k);
        // An empty keyword matches at every position and would add zero-length ranges.
        if (keyword.isEmpty()) continue;
        // Stepping by one finds overlapping hits too: "aa" in "aaa" gives 0-2 and 1-3, merged
        // below into 0-3.
        for (qsizetype at = text.indexOf(keyword, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(keyword, at + 1, Qt::CaseInsensitive)) {
            ranges.emplace_back(at, at + keyword.size());
            shown.replace(at, keyword.size(), keyword);
        }
    }
    if (ranges.empty()) return text.toHtmlEscaped();
    // Ranges were gathered keyword by keyword; the merge compares only with the last one, so it
    // needs them ordered by start.
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<qsizetype, qsizetype>> merged;
    for (const auto& r : ranges) {
        // Touching ranges join as well: 0-2 and 2-4 become 0-4.
        if (!merged.empty() && r.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, r.second);
        else
            merged.push_back(r);
    }
    const QString open = QStringLiteral("<span style=\"color:") + highlightColor + QStringLiteral("\">");
    const QString close = QStringLiteral("</span>");
    QString out;
    qsizetype pos = 0;
    for (const auto& [from, to] : merged) {
        // Escaping comes after cutting, since the offsets count plain characters and "&lt;" would
        // shift them.
        out += shown.mid(pos, from - pos).toHtmlEscaped();
        out += open + shown.mid(from, to - from).toHtmlEscaped() + close;
        pos = to;
    }
    out += shown.mid(pos).toHtmlEscaped();
    return out;
}

QString SearchManager::createMessageSnippet(const QStringList& keywordList, const ChatMessage& message) {
    const QString text = message.text().value_or(QString());
    if (text.isEmpty()) return QString();
    qsizetype hit = -1;
    for (const QString& keyword : keywordList) {
        const qsizetype at = text.indexOf(keyword, 0, Qt::CaseInsensitive);
        // Keeps the earliest hit in the text, whichever keyword it belongs to.
        if (at >= 0 && (hit < 0 || at < hit)) hit = at;
    }
    if (hit < 0) {
        if (text.size() <= snippetLength) return text;
        return text.left(cutAfter(text, snippetLength)) + ellipsis;
    }
    // A hit at 30 starts the snippet at 10; one at 20 or less starts it at 0.
    const qsizetype start = cutBefore(text, hit <= snippetLead ? 0 : hit - snippetLead);
    // Near the end the snippet just gets shorter: a hit at 58 in 60 units gives 38 to 60, not a
    // window moved back.
    const qsizetype end = cutAfter(text, std::min(text.size(), start + snippetLength));
    QString snippet = text.mid(start, end - start);
    if (start > 0) snippet.prepend(ellipsis);
    if (end < text.size()) snippet += ellipsis;
    return snippet;
}

}  // namespace velora
