/*
 * Shows the message hits of one conversation and leads from them into the chat. The page is built
 * once in its constructor from the parameters it keeps: an entry row for the conversation, then a
 * row per hit. A hit's text is cut to a bounded length, split into marked and plain runs, and only
 * then turned into escaped markup. A tap starts a coroutine that first has the conversation
 * listed, then checks that the page still exists, and last pushes the chat location on the router.
 */
#include "features/search/presentation/pages/search_messages_page.h"

#include "features/chat/presentation/providers/chat_provider.h"
#include "shared/services/page_locations.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/search/presentation/pages/search_page_parts.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/text_cut.h"
#include "shared/utils/time_formatter.h"
#include "shared/widgets/avatar/user_avatar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

// Searches on from the end of the previous hit, adding the plain text between hits as its own run.
// With the keyword "hello", "Hello, hello" gives "Hello" marked, ", " plain and "hello" marked.
QList<TextRun> markKeyword(const QString& text, const QString& keyword) {
    QList<TextRun> runs;
    qsizetype from = 0;
    // An empty keyword is found at every position without moving forward, so the loop would never
    // end.
    if (!keyword.isEmpty()) {
        for (qsizetype at = text.indexOf(keyword, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(keyword, from, Qt::CaseInsensitive)) {
            if (at > from) runs.append({text.mid(from, at - from), false});
            runs.append({text.mid(at, keyword.size()), true});
            from = at + keyword.size();
        }
    }
    if (from < text.size()) runs.append({text.mid(from), false});
    return runs;
}

// Cuts a window of kMaxRowTextUnits around the first hit. Leaving aside what cutBefore adjusts, a
// text of 3000 units with a hit at 500 shows 400 to 1400 with "…" on both sides; a hit at 2950 is
// held back to 2000, so the window stays full and has no "…" at its end.
QString searchRowText(const QString& text, const QString& keyword) {
    if (text.size() <= kMaxRowTextUnits) return text;
    constexpr qsizetype kLead = 100;
    // Without a hit this is -1, and -1 - kLead is clamped to 0: the window starts at the
    // beginning. The early return above keeps the upper bound of the clamp positive.
    const qsizetype hit = keyword.isEmpty() ? -1 : text.indexOf(keyword, 0, Qt::CaseInsensitive);
    const qsizetype start =
        cutBefore(text, std::clamp<qsizetype>(hit - kLead, 0, text.size() - kMaxRowTextUnits));
    const qsizetype end = cutBefore(text, std::min(text.size(), start + kMaxRowTextUnits));
    const QString ellipsis = QStringLiteral("…");
    return (start > 0 ? ellipsis : QString()) + text.mid(start, end - start) +
           (end < text.size() ? ellipsis : QString());
}

QString markedHtml(const QList<TextRun>& runs) {
    QString html;
    for (const TextRun& run : runs) {
        // Escaping has to come before the line breaks and the span are added, or those tags would
        // be escaped too and appear as text.
        QString text = run.text.toHtmlEscaped();
        text.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        html += run.highlighted ? QStringLiteral("<span style=\"color:#FF6B00;font-weight:bold;\">") + text +
                                      QStringLiteral("</span>")
                                : text;
    }
    return html;
}

QString searchSenderName(const ChatMessage& message) {
    if (message.senderNickname()) return *message.senderNickname();
    return message.senderID().value_or(QString());
}

namespace {

QFrame* thinDivider(QWidget* parent, int indent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#EEEEEE;margin-left:%1px;").arg(indent));
    return line;
}

QLabel* plainLabel(QWidget* parent, const QString& text, const QString& style) {
    auto* label = new QLabel(parent);
    // A label's default format guesses, so a nickname that looks like markup would be rendered as
    // such.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setStyleSheet(style);
    return label;
}

// The picture at `faceUrl`, else the name's letter, as the conversation list shows them.
QWidget* faceOf(QWidget* parent, const std::optional<QString>& faceUrl, const QString& name, int side) {
    UserAvatar::Params face;
    face.faceUrl = faceUrl;
    face.name = name;
    face.size = side;
    face.radius = 12;
    return new UserAvatar(std::move(face), parent);
}

}  // namespace

SearchMessagesPage::SearchMessagesPage(ProviderContainer* container, SearchMessagesParams params, QWidget* parent)
    : QWidget(parent), container_(container), params_(std::move(params)) {
    setObjectName(QStringLiteral("searchMessagesPage"));
    // A QWidget subclass does not paint a stylesheet background by itself; without this attribute
    // the white below would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#searchMessagesPage{background:white;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    barRow->addWidget(searchBackButton(this));
    title_ = plainLabel(bar, QStringLiteral("相关聊天记录 (") + QString::number(params_.messages.size()) + QLatin1Char(')'),
                        QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;"));
    title_->setObjectName(QStringLiteral("searchMessagesTitle"));
    title_->setAlignment(Qt::AlignCenter);
    barRow->addWidget(title_, 1);
    barRow->addSpacing(36);  // balances the back button
    column->addWidget(bar);

    column->addWidget(buildEntry());
    column->addWidget(thinDivider(this, 0));

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setObjectName(QStringLiteral("searchMessagesList"));
    body->setStyleSheet(QStringLiteral("#searchMessagesList{background:white;}"));
    auto* list = new QVBoxLayout(body);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    // The position in the loop becomes the row's index, so row i stands for message i when it is
    // tapped.
    for (qsizetype i = 0; i < params_.messages.size(); ++i) {
        // 68 starts the line under the texts: 16 of row margin, 40 of avatar and 12 of spacing in
        // buildRow.
        if (i > 0) list->addWidget(thinDivider(body, 68));
        list->addWidget(buildRow(int(i), params_.messages.at(i)));
    }
    // Takes the spare height, so a few rows stay at the top instead of spreading out.
    list->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

QWidget* SearchMessagesPage::buildEntry() {
    // The returned task is dropped: a QCoro task starts at once and runs on without its handle.
    entry_ = new TappableRow([this] { openConversation(); }, this);
    entry_->setObjectName(QStringLiteral("searchMessagesEntry"));
    entry_->setStyleSheet(QStringLiteral("#searchMessagesEntry:hover{background:#F7F8FA;}"));
    auto* row = new QHBoxLayout(entry_);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    // A conversation without a name goes by its id, for the label as well as for the avatar.
    const QString name = params_.conversationName.value_or(params_.conversationID);
    row->addWidget(faceOf(entry_, params_.faceUrl, name, 48));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* nameLabel = plainLabel(entry_, QString(), QStringLiteral("font-size:16px;color:#1A1A1A;"));
    nameLabel->setObjectName(QStringLiteral("searchMessagesName"));
    // Cut to 360 pixels so a long name cannot widen the row; the tooltip keeps it whole.
    nameLabel->setText(nameLabel->fontMetrics().elidedText(name, Qt::ElideRight, 360));
    nameLabel->setToolTip(name);
    texts->addWidget(nameLabel);
    texts->addWidget(plainLabel(entry_, QStringLiteral("点击进入聊天"), QStringLiteral("font-size:13px;color:#999999;")));
    row->addLayout(texts, 1);
    row->addWidget(rowChevron(entry_));
    return entry_;
}

// Builds the row of one hit and appends the row and its content label to their lists together,
// which keeps the two in the same order. The tap handler holds the index, not the message, and
// openMessage looks the message up again in params_.
TappableRow* SearchMessagesPage::buildRow(int index, const ChatMessage& message) {
    auto* row = new TappableRow([this, index] { openMessage(index); }, this);
    row->setObjectName(QStringLiteral("searchMessageRow"));
    row->setStyleSheet(QStringLiteral("#searchMessageRow:hover{background:#F7F8FA;}"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 10, 16, 10);
    line->setSpacing(12);
    QWidget* face = faceOf(row, message.senderFaceUrl(), searchSenderName(message), 40);
    line->addWidget(face, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* header = new QHBoxLayout;
    // In a one-to-one chat the header line carries no sender name; the avatar still tells the two
    // sides apart.
    if (params_.isGroupChat) {
        const QString sender = searchSenderName(message);
        QLabel* senderLabel = plainLabel(row, QString(), QStringLiteral("font-size:13px;color:#666666;"));
        senderLabel->setObjectName(QStringLiteral("searchMessageSender"));
        senderLabel->setText(senderLabel->fontMetrics().elidedText(sender, Qt::ElideRight, 260));
        header->addWidget(senderLabel);
    }
    // Pushes the time to the right edge, with or without a sender label before it.
    header->addStretch(1);
    // A timestamp below 1 counts as no time, and the label is left out rather than showing a date
    // near 1970.
    if (message.timestamp() >= 1) {
        QLabel* time = plainLabel(row, TimeFormatter::formatMessageTime(message.timestamp()),
                                  QStringLiteral("font-size:12px;color:#999999;"));
        time->setObjectName(QStringLiteral("searchMessageTime"));
        header->addWidget(time);
    }
    texts->addLayout(header);

    const QString text = message.text().value_or(QString());
    // A message with absent or empty text gets a placeholder. Cutting comes before marking and
    // escaping, so it cannot land inside a tag or an entity.
    const QString shown = text.isEmpty() ? QStringLiteral("[非文本消息]") : searchRowText(text, params_.keyword);
    auto* content = new QLabel(row);
    content->setObjectName(QStringLiteral("searchMessageContent"));
    // Message texts are never read as markup: every piece is escaped.
    content->setTextFormat(Qt::RichText);
    content->setText(markedHtml(markKeyword(shown, params_.keyword)));
    content->setWordWrap(true);
    // Rich text would take the mouse for links it never has: a click on the
    // text is a click on the row.
    content->setTextInteractionFlags(Qt::NoTextInteraction);
    content->setStyleSheet(QStringLiteral("font-size:14px;color:#1A1A1A;"));
    texts->addWidget(content);
    contents_.append(content);
    line->addLayout(texts, 1);
    line->addWidget(rowChevron(row), 0, Qt::AlignVCenter);
    rows_.append(row);
    return row;
}

QCoro::Task<bool> SearchMessagesPage::ensureListed() {
    const CallGuard guard(this);
    if (container_ && !params_.conversationID.isEmpty()) {
        // Answers false for a conversation it could not list; the chat opens all the same.
        co_await container_->read(conversationProvider)->ensureConversationExists(params_.conversationID);
    }
    // The guard is asked first: container_ is a member, and reading it after the page is gone
    // would touch freed memory.
    co_return guard.alive() && container_;
}

// The page may be destroyed while the await is pending, so the guard lives in the coroutine and is
// checked before `this` is used again.
QCoro::Task<> SearchMessagesPage::openConversation() {
    const CallGuard guard(this);
    const bool listed = co_await ensureListed();
    if (!guard || !listed) co_return;
    if (Router* router = Router::of(this)) pushChat(*router, chatLocation(params_.conversationID));
}

QCoro::Task<> SearchMessagesPage::openMessage(int index) {
    if (index < 0 || index >= params_.messages.size()) co_return;
    // Copied into the coroutine's frame, so it is at hand after the await without another look at
    // params_.
    const ChatMessage message = params_.messages.at(index);
    // Rows are logged counting from 1: index 0 is row 1.
    Log::d(QStringLiteral("[SearchMessages] row %1 tapped, message %2").arg(index + 1).arg(message.msgId()));
    const CallGuard guard(this);
    const bool listed = co_await ensureListed();
    if (!guard || !listed) co_return;
    // The chat loads afresh around the located message.
    container_->read(chatProvider, params_.conversationID)->clearMessages();
    // Pushed after the chat state is emptied, so the chat does not open on the old messages.
    // Unlike openConversation, this passes the message id, so the chat can locate it, and the
    // keyword along with it.
    if (Router* router = Router::of(this))
        pushChat(*router, chatLocation(params_.conversationID, message.msgId(), params_.keyword, params_.conversationName));
}

}  // namespace velora
