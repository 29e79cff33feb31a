/*
 * Turns a SearchState into list rows, paints them and opens the one tapped. setSearchState()
 * stores the state with a flat list of rows, each a kind and, for a hit, an index into one of the
 * state's lists. data(), the delegate and openSearchRow() use that index, so a row is valid only
 * with the state it was built from. Helpers split text into plain and highlighted runs, which
 * drawRuns() paints on one line. Opening a row builds a location and pushes it on the router found
 * from the given widget.
 */
#include "features/search/presentation/widgets/search_result_items.h"

#include "shared/services/page_locations.h"
#include "shared/services/page_locations.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "shared/utils/time_formatter.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "core/theme/app_theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVariant>

#include <cmath>

namespace velora {

namespace {

// fromRgba takes the alpha from the value too, which the plain QColor constructor for a QRgb
// ignores.
const QColor kAccent = QColor::fromRgba(AppTheme::accent);
const QColor kText(0x22, 0x22, 0x22);
const QColor kSubText(0x88, 0x88, 0x88);
const QColor kDivider(0xEE, 0xEE, 0xEE);

// Drops whatever stands between an opening bracket and the next closing one; an opening bracket
// that is never closed stays. The pattern is static, so it is compiled once.
QString removeTags(QString text) {
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    return text.remove(tag);
}

// The entities the highlighter writes; "&amp;" last, so "&amp;lt;" stays "&lt;".
QString decodeEntities(QString text) {
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&#39;"), QLatin1String("'"));
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

void appendPlain(QList<TextRun>& runs, const QString& html) {
    // Tags go before entities are decoded. The other way round, brackets that were escaped as part
    // of a message would turn into a tag and be cut out of the text.
    const QString text = decodeEntities(removeTags(html));
    if (!text.isEmpty()) runs.append({text, false});
}

}  // namespace

// Marks the first match only, ignoring case, and keeps the text's own letters: "Alice" with "LI"
// gives "A" plain, "li" highlighted, "ce" plain. An empty keyword or no match gives the whole text
// as one plain run, and empty text gives no runs. Empty pieces before or after the match are left
// out, so no run is empty.
QList<TextRun> plainHighlightRuns(const QString& text, const QString& keyword) {
    const qsizetype at = keyword.isEmpty() ? -1 : text.indexOf(keyword, 0, Qt::CaseInsensitive);
    if (at < 0) return text.isEmpty() ? QList<TextRun>{} : QList<TextRun>{{text, false}};
    QList<TextRun> runs;
    if (at > 0) runs.append({text.left(at), false});
    runs.append({text.mid(at, keyword.size()), true});
    if (at + keyword.size() < text.size()) runs.append({text.mid(at + keyword.size()), false});
    return runs;
}

// Walks the coloured spans from left to right: the text between the end of the last span and the
// start of the next becomes a plain run, the span's content a highlighted one, and the rest after
// the last span a plain one. The colour in the markup is not used, as drawRuns() paints hits in
// the accent colour. A span with another tag inside does not match the pattern, so its text comes
// out plain.
QList<TextRun> spanHighlightRuns(const QString& html) {
    static const QRegularExpression span(QStringLiteral("<span style=\"color:([^\"]+)\">([^<]*)</span>"));
    QList<TextRun> runs;
    qsizetype pos = 0;
    for (auto it = span.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        appendPlain(runs, html.mid(pos, m.capturedStart() - pos));
        const QString hit = decodeEntities(m.captured(2));
        if (!hit.isEmpty()) runs.append({hit, true});
        pos = m.capturedEnd();
    }
    appendPlain(runs, html.mid(pos));
    return runs;
}

QString sectionHeaderText(const QString& title, int count) {
    return title + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')');
}

// A contact with the remark "Ann" and the nickname "annie" reads "Ann（annie）"; without a remark
// just "annie", and without a nickname the user ID takes its place.
QString contactSearchTitle(const Contact& contact) {
    const QString shortName = contact.nickName.isEmpty() ? contact.userID : contact.nickName;
    const QString full = contact.fullRemark();
    return full.isEmpty() ? shortName : full + QStringLiteral("（") + shortName + QStringLiteral("）");
}

QString conversationSearchTitle(const MessageSearchResultItem& item) {
    return item.conversationName.value_or(item.conversationID);
}

QList<TextRun> conversationSearchSubtitle(const MessageSearchResultItem& item) {
    const auto current = item.currentMessage();
    // Any count other than one, or a single hit whose message is not loaded, shows the number of
    // hits. Only a single loaded hit shows its text, which is the same condition under which
    // oneHitChatLocation() leads straight to the message.
    if (item.messageCount != 1 || !current)
        return {{QString::number(item.messageCount) + QStringLiteral("条相关聊天记录"), false}};
    // The highlighter's text is always escaped HTML, with or without a span.
    if (item.highlightedText) return spanHighlightRuns(*item.highlightedText);
    const QString text = current->text().value_or(QString());
    return text.isEmpty() ? QList<TextRun>{} : QList<TextRun>{{text, false}};
}

QString contactHitLocation(const Contact& contact, bool fromOverlay) {
    return ContactsRoutes::routeUserDetail(contact.userID,
                                           fromOverlay ? std::optional<QString>(QStringLiteral("conversation"))
                                                       : std::nullopt);
}

QString groupHitLocation(const Group& group) { return ContactsRoutes::routeGroupDetail(group.groupID); }

// Gives a location only when there is exactly one hit and its message is loaded, since the
// message's ID goes into it. No value sends openConversationHit() to the page of hits instead.
std::optional<QString> oneHitChatLocation(const MessageSearchResultItem& item, const QString& keyword) {
    const auto current = item.currentMessage();
    if (item.messageCount != 1 || !current) return std::nullopt;
    return chatLocation(item.conversationID, current->msgId(), keyword, item.conversationName);
}

QString searchMessagesLocation(const MessageSearchResultItem& item, const QString& keyword) {
    QList<QPair<QString, QString>> query{{QStringLiteral("conversationID"), item.conversationID}};
    // Present names and avatars go along even when empty.
    if (item.conversationName) query.append({QStringLiteral("conversationName"), *item.conversationName});
    query.append({QStringLiteral("isGroupChat"), item.isGroupChat ? QStringLiteral("true") : QStringLiteral("false")});
    if (item.faceUrl) query.append({QStringLiteral("faceUrl"), *item.faceUrl});
    query.append({QStringLiteral("keyword"), keyword});
    return buildLocation(QStringLiteral("/search/messages"), {}, query);
}

QString addFriendLocation(const QString& keyword) {
    return buildLocation(QStringLiteral("/add_friend"), {}, {{QStringLiteral("keyword"), keyword}});
}

// The parameters are taken by value because the coroutine can be suspended: references to the
// caller's row or state could be gone when it resumes. The two QPointers turn null if their
// objects are deleted meanwhile.
QCoro::Task<> openConversationHit(QPointer<QWidget> from, QPointer<ConversationNotifier> conversations,
                                  MessageSearchResultItem item, QString keyword) {
    if (const auto located = oneHitChatLocation(item, keyword)) {
        // The chat page goes back to the list when the list lacks its conversation.
        if (conversations) co_await conversations->ensureConversationExists(item.conversationID);
        // Checked after the wait, during which the widget may have been deleted; without it there
        // is no router to look up.
        if (!from) co_return;
        if (Router* router = Router::of(from)) pushChat(*router, *located);
        co_return;
    }
    if (Router* router = from ? Router::of(from) : nullptr)
        router->push(searchMessagesLocation(item, keyword), QVariant::fromValue(item.messages));
}

// ---------------------------------------------------------------- model

void SearchResultsModel::setSearchState(const SearchState& state) {
    // The state and the rows change together between begin and end, as the rows' indices point
    // into state_. A reset drops the view's own record of its place, which is why
    // showKeepingScroll() saves it.
    beginResetModel();
    state_ = state;
    rows_.clear();
    if (!state.keyword.isEmpty()) {
        // Without pageLayout_ the state's searchType is ignored and every section is listed.
        const SearchType scope = pageLayout_ ? state.searchType : SearchType::all;
        const auto in = [scope](SearchType section) { return scope == SearchType::all || scope == section; };
        // Depends on the keyword and scope alone, so it is there before any hit arrives. For two
        // contacts, no group and one conversation without pageLayout_, the rows are: web search,
        // divider, header, contact 0, contact 1, header, conversation 0.
        if (in(SearchType::contacts)) rows_.append({Kind::webSearch});
        if (!pageLayout_) {
            if (state.hasAnyResults()) rows_.append({Kind::divider});
            if (state.isSearching && !state.hasAnyResults()) rows_.append({Kind::progress});
        }
        if (state.hasContacts() && in(SearchType::contacts)) {
            rows_.append({Kind::header, -1, sectionHeaderText(QStringLiteral("联系人"), int(state.matchedContacts.size()))});
            for (qsizetype i = 0; i < state.matchedContacts.size(); ++i) rows_.append({Kind::contact, i});
        }
        if (state.hasGroups() && in(SearchType::groups)) {
            rows_.append({Kind::header, -1, sectionHeaderText(QStringLiteral("群聊"), int(state.matchedGroups.size()))});
            for (qsizetype i = 0; i < state.matchedGroups.size(); ++i) rows_.append({Kind::group, i});
        }
        if (state.hasMessages() && in(SearchType::messages)) {
            // Counts the conversations found in total, not those loaded, so it can exceed the rows
            // below it. The other two headers count their lists.
            rows_.append({Kind::header, -1, sectionHeaderText(QStringLiteral("聊天记录"), state.messagesTotalCount)});
            // A negative maxConversations_ means no limit. With a limit of 3 and 10 loaded, three
            // rows show; with 2 loaded, two.
            const qsizetype shown =
                maxConversations_ < 0 ? state.messageResults.size()
                                      : std::min<qsizetype>(maxConversations_, state.messageResults.size());
            for (qsizetype i = 0; i < shown; ++i) rows_.append({Kind::conversation, i});
        }
        // With pageLayout_ the progress row closes the list for as long as more pages are left,
        // whether or not one is loading. In the other layout it shows only during a search that
        // has no hits yet.
        if (pageLayout_ && state.hasAnyResults() && state.messagesHasMore && in(SearchType::messages))
            rows_.append({Kind::progress});
    }
    endResetModel();
}

void showKeepingScroll(QListView* list, SearchResultsModel* model, const SearchState& state) {
    QScrollBar* bar = list->verticalScrollBar();
    // Compared before setSearchState(), which overwrites the model's old state. A new keyword or
    // scope starts at the top; the same search with more hits keeps its place.
    const bool sameSearch = state.keyword == model->searchState().keyword &&
                            state.searchType == model->searchState().searchType;
    const int at = sameSearch ? bar->value() : 0;
    model->setSearchState(state);
    // The new rows laid out now, so that the range holds the old place.
    list->doItemsLayout();
    bar->setValue(at);
}

bool wantsMoreConversations(const QScrollBar* bar, int value, const SearchState& state) {
    // A list that fits its view has no scroll to page on: it pages on as it is.
    if (bar->maximum() > 0 && value < kLoadMoreConversationsAt * bar->maximum()) return false;
    // One page at a time: isSearching holds while a page loads.
    return !state.keyword.isEmpty() && state.messagesHasMore && !state.isSearching;
}

// The pointer leads into rows_ and is good only until the next setSearchState(). A caller that
// needs the row for longer copies it.
const SearchResultsModel::Row* SearchResultsModel::rowAt(int row) const {
    return row >= 0 && row < rows_.size() ? &rows_.at(row) : nullptr;
}

int SearchResultsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant SearchResultsModel::data(const QModelIndex& index, int role) const {
    // An invalid index has row -1, for which rowAt() gives null, so it yields no data.
    const Row* row = rowAt(index.row());
    if (!row) return {};
    if (role == KindRole) return int(row->kind);
    if (role != Qt::DisplayRole) return {};
    switch (row->kind) {
    case Kind::header: return row->text;
    case Kind::contact: return contactSearchTitle(state_.matchedContacts.at(row->index));
    case Kind::group: return state_.matchedGroups.at(row->index).group.displayName();
    case Kind::conversation: return conversationSearchTitle(state_.messageResults.at(row->index));
    case Kind::webSearch: return QString(QStringLiteral("网络查找：") + state_.keyword);
    default: return {};
    }
}

// Headers, the divider and the progress row do not react to a tap.
bool opensHit(SearchResultsModel::Kind kind) {
    using Kind = SearchResultsModel::Kind;
    return kind == Kind::webSearch || kind == Kind::contact || kind == Kind::group || kind == Kind::conversation;
}

// `state` must be the one the row was built from, as row.index is looked up in it unchecked. If
// the widget is gone or has no router, nothing is pushed.
void openSearchRow(QPointer<QWidget> from, QPointer<ConversationNotifier> conversations, SearchResultsModel::Row row,
                   const SearchState& state, bool fromOverlay) {
    using Kind = SearchResultsModel::Kind;
    const auto push = [&from](const QString& location) {
        if (Router* router = from ? Router::of(from) : nullptr) router->push(location);
    };
    switch (row.kind) {
    case Kind::webSearch: push(addFriendLocation(state.keyword)); return;
    case Kind::contact: push(contactHitLocation(state.matchedContacts.at(row.index), fromOverlay)); return;
    case Kind::group: push(groupHitLocation(state.matchedGroups.at(row.index).group)); return;
    case Kind::conversation:
        // The returned task is dropped on purpose: a QCoro task starts at once and runs to its end
        // without being held.
        openConversationHit(from, conversations, state.messageResults.at(row.index), state.keyword);
        return;
    default: return;
    }
}

// ---------------------------------------------------------------- delegate

namespace {

QFont pixelFont(const QFont& base, int px, QFont::Weight weight = QFont::Normal) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

// Draws the runs on one line from `rect`'s left, cut with an ellipsis.
void drawRuns(QPainter& p, const QRect& rect, const QList<TextRun>& runs, const QFont& font, const QColor& color) {
    QFont hitFont = font;
    hitFont.setWeight(QFont::Medium);
    qreal x = rect.left();
    // QRect::right() is the last pixel inside, so one is added to get the edge: left 64 and width
    // 100 give 163, and the edge is 164.
    const qreal right = rect.right() + 1;
    for (const TextRun& run : runs) {
        if (x >= right) break;
        const QFont& f = run.highlighted ? hitFont : font;
        // Hits are set in a heavier font and so can be wider. Each run is measured in the font it
        // is drawn with, or the next one would start at the wrong place.
        const QFontMetricsF fm(f);
        // One line: line breaks of a message show as spaces.
        QString text = run.text;
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        const qreal width = fm.horizontalAdvance(text);
        // A run 90 wide that starts 40 before the edge is cut to fit 40, ellipsis included.
        if (x + width > right) text = fm.elidedText(text, Qt::ElideRight, right - x);
        p.setFont(f);
        p.setPen(run.highlighted ? kAccent : color);
        p.drawText(QRectF(x, rect.top(), right - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   text);
        x += fm.horizontalAdvance(text);
    }
}

// The conversation list's avatar piece: the name's letter on its colour (the
// person glyph for an empty name), corners rounded by 12.
void drawAvatar(QPainter& p, const QRect& rect, const QString& name) {
    UserAvatar::paintFallback(p, QRectF(rect), name, 12, p.font(), p.device()->devicePixelRatioF());
}

}  // namespace

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* row = model_->rowAt(index.row());
    const int width = option.rect.width();
    if (!row) return {width, 0};
    switch (row->kind) {
    case SearchResultsModel::Kind::webSearch: return {width, 44};
    case SearchResultsModel::Kind::divider: return {width, 1};
    case SearchResultsModel::Kind::progress: return {width, 48};
    // Header rows carry index -1, so the row number decides. The first header is at row 2 at the
    // latest, after the web search row and the divider, and gets 28; a later one has at least one
    // hit and another header above it and gets 36, which sets its section apart.
    case SearchResultsModel::Kind::header: return {width, row->index < 0 && index.row() > 2 ? 36 : 28};
    default: return {width, compact_ ? 56 : 68};
    }
}

void SearchResultDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto* row = model_->rowAt(index.row());
    if (!row) return;
    QPainter& p = *painter;
    // The view uses the same painter for its other rows, so the pen, font and hints are restored
    // at the end. The cases below leave by break, not return, so that restore() is reached.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const SearchState& s = model_->searchState();
    const QFont base = option.font;
    using Kind = SearchResultsModel::Kind;
    if (row->kind != Kind::divider && row->kind != Kind::header && row->kind != Kind::progress &&
        (option.state & QStyle::State_MouseOver))
        p.fillRect(r, QColor(0xF5, 0xF5, 0xF5));

    const int pad = 16;
    const int avatarSide = compact_ ? 36 : 44;
    // In a compact row 56 high, the avatar of 36 starts 10 below the top and the text 16 + 36 + 12
    // = 64 from the left. The title line covers 8 to 28 and the second line starts at 29.
    const QRect avatar(r.left() + pad, r.top() + (r.height() - avatarSide) / 2, avatarSide, avatarSide);
    const int textLeft = avatar.right() + 1 + 12;
    const QRect line1(textLeft, r.top() + r.height() / 2 - 20, r.right() - pad - textLeft, 20);
    const QRect line2(textLeft, r.top() + r.height() / 2 + 1, line1.width(), 18);
    const QFont titleFont = pixelFont(base, compact_ ? 14 : 15);
    const QFont subFont = pixelFont(base, 12);

    switch (row->kind) {
    case Kind::webSearch: {
        const QRect icon(r.left() + pad, r.top() + (r.height() - 18) / 2, 18, 18);
        p.setPen(QPen(kAccent, 2));
        p.drawEllipse(icon.adjusted(1, 1, -5, -5));
        p.drawLine(icon.bottomRight() - QPoint(2, 2), icon.center() + QPoint(3, 3));
        const QRect text(icon.right() + 10, r.top(), r.right() - pad - icon.right() - 10, r.height());
        drawRuns(p, text, {{QStringLiteral("网络查找："), false}, {s.keyword, true}}, titleFont, kText);
        break;
    }
    case Kind::divider: p.fillRect(r, kDivider); break;
    case Kind::progress: {
        const QRect spin(r.center().x() - 10, r.center().y() - 10, 20, 20);
        p.setPen(QPen(kAccent, 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree. This one starts at twelve o'clock, and the
        // negative span runs clockwise through 270 degrees to nine o'clock.
        p.drawArc(spin, 90 * 16, -270 * 16);
        break;
    }
    case Kind::header:
        p.setFont(pixelFont(base, 13, QFont::Medium));
        p.setPen(kSubText);
        p.drawText(r.adjusted(pad, 0, -pad, -4), Qt::AlignLeft | Qt::AlignBottom, row->text);
        break;
    case Kind::contact: {
        const Contact& c = s.matchedContacts.at(row->index);
        drawAvatar(p, avatar, c.displayName());
        // The title and the number are searched separately, so either, both or neither can carry a
        // highlight.
        drawRuns(p, line1, plainHighlightRuns(contactSearchTitle(c), s.keyword), titleFont, kText);
        QList<TextRun> number{{QStringLiteral("Velora号："), false}};
        number.append(plainHighlightRuns(c.veloraId(), s.keyword));
        drawRuns(p, line2, number, subFont, kSubText);
        break;
    }
    case Kind::group: {
        const GroupSearchResult& g = s.matchedGroups.at(row->index);
        const QString name = g.group.displayName();
        drawAvatar(p, avatar, name);
        // The name is highlighted only when the group itself matched. A match by ID alone finds
        // nothing in the name and leaves it plain.
        QList<TextRun> title = g.groupMatched ? plainHighlightRuns(name, s.keyword) : QList<TextRun>{{name, false}};
        if (compact_) {
            drawRuns(p, line1, title, titleFont, kText);
            drawRuns(p, line2, {{QString::number(g.group.memberCount) + QStringLiteral("名成员"), false}}, subFont,
                     kSubText);
        } else {
            title.append({QStringLiteral(" (") + QString::number(g.group.memberCount) + QLatin1Char(')'), false});
            drawRuns(p, line1, title, titleFont, kText);
            // Filled when the group was found through a member, who is then named here to explain
            // the hit. The compact row shows the member count instead.
            if (!g.matchedMembers.isEmpty()) {
                QList<TextRun> chip{{QStringLiteral("包含："), false}};
                chip.append(plainHighlightRuns(g.matchedMembers.first().displayName(), s.keyword));
                drawRuns(p, line2, chip, subFont, kSubText);
            }
        }
        break;
    }
    case Kind::conversation: {
        const MessageSearchResultItem& item = s.messageResults.at(row->index);
        const QString title = conversationSearchTitle(item);
        drawAvatar(p, avatar, title);
        QRect titleRect = line1;
        const auto current = item.currentMessage();
        // A timestamp below 1 counts as no time, and the title keeps the full line. Otherwise the
        // title ends short of the time: for a time 30.2 wide, 31 + 8 = 39 are taken off its right
        // side.
        if (current && current->timestamp() >= 1) {
            const QString time = TimeFormatter::formatMessageTime(current->timestamp());
            p.setFont(subFont);
            p.setPen(kSubText);
            p.drawText(line1, Qt::AlignRight | Qt::AlignVCenter, time);
            titleRect.setRight(line1.right() - int(std::ceil(QFontMetricsF(subFont).horizontalAdvance(time))) - 8);
        }
        drawRuns(p, titleRect, {{title, false}}, titleFont, kText);
        drawRuns(p, line2, conversationSearchSubtitle(item), subFont, kSubText);
        break;
    }
    }
    p.restore();
}

}  // namespace velora
