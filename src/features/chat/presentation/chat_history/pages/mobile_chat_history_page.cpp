/*
 * Shows one conversation's history as a full page for narrow windows and registers a builder
 * through which a route can create it. The field, the search button and the filter pills pass the
 * user's choices to a session object, whose change signal leads to refresh(); that restyles the
 * pills and hands the history to the result list. The list calls buildRow() for its rows, whose
 * arrow button runs openChatAt() with the row's index. Unlike a dialog, the page doesn't close
 * itself before the chat opens: only an open member picker is finished.
 */
#include "features/chat/presentation/chat_history/pages/mobile_chat_history_page.h"

#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/chat/presentation/chat_history/pages/chat_history_member_picker.h"
#include "features/chat/presentation/chat_history/pages/chat_history_results.h"
#include "features/chat/presentation/chat_history/pages/chat_history_session.h"
#include "features/chat/presentation/chat_history/pages/chat_history_texts.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/services/chat_history_page.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velora {

namespace {
// The group pages below the chat open this page by their route: its builder
// is registered as soon as the page is part of the program.
[[maybe_unused]] const bool narrowChatHistoryRegistered = [] {
    // Making the call is the point; the `true` below only gives the constant a value to hold. The
    // page is built without a parent, so the caller of the builder has to place it.
    registerNarrowChatHistoryPage([](ProviderContainer* container, const QString& conversationID, bool isGroup) {
        return new MobileChatHistoryPage(container, conversationID, isGroup);
    });
    return true;
}();
}  // namespace

// The session is made first because bindField() and the connections need it, and refresh() comes
// last because it uses the pills and results_.
MobileChatHistoryPage::MobileChatHistoryPage(ProviderContainer* container, QString conversationID, bool isGroup,
                                             QWidget* parent)
    : QWidget(parent), isGroup_(isGroup) {
    setObjectName(QStringLiteral("mobileChatHistoryPage"));
    // Lets the plain widget paint the white background that the style sheet below gives it.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mobileChatHistoryPage{background:white;}"));
    session_ = new ChatHistorySession(container, std::move(conversationID), this);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QPushButton* back = nullptr;
    col->addWidget(DialogParts::appBar(this, QStringLiteral("聊天记录"), QStringLiteral("chatHistoryBack"),
                                       QStringLiteral("chatHistoryTitle"), &back));
    // appBar() hands the button out through its last argument, so this connection can only be made
    // after that call.
    connect(back, &QPushButton::clicked, this, [this] {
        // The router is looked up at the click, since a page built without a parent isn't inside
        // one yet. Where none is found, the button does nothing.
        if (Router* router = Router::of(this)) router->pop();
    });

    field_ = DialogParts::searchField(this, QStringLiteral("chatHistorySearch"), QStringLiteral("输入搜索内容"));
    clear_ = session_->bindField(field_);
    search_ = new QPushButton(QStringLiteral("搜索"), this);
    search_->setObjectName(QStringLiteral("chatHistorySearchButton"));
    search_->setCursor(Qt::PointingHandCursor);
    search_->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;background:#3D8FED;color:white;"
                                          "font-size:14px;padding:0 14px;min-height:36px;}"));
    // The button ignores a field of spaces; Enter does not.
    connect(search_, &QPushButton::clicked, this, [this] {
        // "  abc " is submitted as "abc", while a field of spaces trims to nothing and leaves the
        // present results as they are.
        const QString keyword = field_->text().trimmed();
        if (!keyword.isEmpty()) session_->submitKeyword(keyword);
    });
    auto* fieldRow = new QHBoxLayout;
    fieldRow->setContentsMargins(16, 4, 16, 8);
    fieldRow->setSpacing(8);
    fieldRow->addWidget(field_, 1);
    fieldRow->addWidget(search_);
    col->addLayout(fieldRow);
    col->addWidget(buildPills());

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#EEEEEE;border:none;"));
    col->addWidget(divider);

    results_ = new ChatHistoryResults(
        [this](const QList<ChatMessage>& messages, int index) { return buildRow(messages, index); }, this);
    col->addWidget(results_, 1);

    connect(session_, &ChatHistorySession::historyChanged, this, [this] { refresh(); });
    // Sender names depend on the member list, so rows built before it arrived have to be made
    // again.
    connect(session_, &ChatHistorySession::membersChanged, results_, &ChatHistoryResults::rebuildRows);
    // The rows follow the window's text scale while the history is open.
    MessageRowLook::follow(container, results_, [results = results_] { results->rebuildRows(); });
    // Besides styling the pills for the starting filter, this first call gives the result list its
    // history.
    refresh();
    // The field takes the focus once the page is shown.
    QTimer::singleShot(0, field_, [field = field_] { field->setFocus(); });
}

QWidget* MobileChatHistoryPage::buildPills() {
    auto* box = new QWidget(this);
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(16, 0, 16, 10);
    rows->setSpacing(8);
    using Pill = std::pair<FilterType, QString>;
    const Pill all{FilterType::all, QStringLiteral("全部")}, member{FilterType::member, QStringLiteral("群成员")},
        file{FilterType::file, QStringLiteral("文件")}, image{FilterType::image, QStringLiteral("图片")},
        video{FilterType::video, QStringLiteral("视频")};
    // The lines are split by hand, at most three pills on each: a group gets three and two, other
    // conversations three and one. Without a group the member pill is left out, and "图片" moves up
    // into its place.
    const QList<QList<Pill>> layout = isGroup_ ? QList<QList<Pill>>{{all, member, file}, {image, video}}
                                               : QList<QList<Pill>>{{all, file, image}, {video}};
    for (const QList<Pill>& line : layout) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        for (const auto& [filter, text] : line) {
            auto* pill = new QPushButton(text, box);
            pill->setObjectName(QStringLiteral("chatHistoryPill"));
            pill->setCursor(Qt::PointingHandCursor);
            connect(pill, &QPushButton::clicked, this, [this, filter = filter] { onFilter(filter); });
            row->addWidget(pill);
            pills_.insert(text, pill);
            // Both maps point to the same button; this one lets refresh() match a pill to the
            // state's filter type.
            byFilter_.insert(filter, pill);
        }
        // The stretch takes up the spare width, so the pills keep their natural size at the left
        // and the shorter second line isn't spread out.
        row->addStretch(1);
        rows->addLayout(row);
    }
    return box;
}

void MobileChatHistoryPage::onFilter(FilterType filter) {
    // The picker is remembered so that openChatAt() can close it. Filters that open none return
    // null and leave the pointer alone.
    if (ChatHistoryMemberPicker* picker = session_->pickFilter(filter, this)) picker_ = picker;
}

void MobileChatHistoryPage::refresh() {
    const ChatHistoryState state = session_->state();
    for (auto it = byFilter_.cbegin(); it != byFilter_.cend(); ++it) {
        // Compared with the session's state, so a pill changes colour when the filter takes effect
        // and not merely because it was clicked.
        const bool chosen = it.key() == state.filterType;
        it.value()->setStyleSheet(
            chosen ? QStringLiteral("QPushButton{border:none;border-radius:14px;padding:5px 16px;font-size:14px;"
                                    "background:#3D8FED;color:white;}")
                   : QStringLiteral("QPushButton{border:none;border-radius:14px;padding:5px 16px;font-size:14px;"
                                    "background:#F2F3F5;color:#333333;}"));
    }
    results_->setHistory(session_->history());
}

// Builds a bubble with an arrow button beside it. No tap action is set on the bubble, so the arrow
// is what opens the chat here. The row is returned without a parent for the caller to place.
QWidget* MobileChatHistoryPage::buildRow(const QList<ChatMessage>& messages, int index) {
    auto* arrow = new QPushButton(QStringLiteral("›"));
    arrow->setObjectName(QStringLiteral("chatHistoryGo"));
    arrow->setCursor(Qt::PointingHandCursor);
    arrow->setFixedSize(32, 32);
    arrow->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:16px;background:#F2F3F5;"
                                        "font-size:18px;color:#8A8F99;}"));
    connect(arrow, &QPushButton::clicked, this, [this, index] { openChatAt(index); });

    MessageBubble::Inputs in;
    in.message = messages.at(index);
    // Compares this message with the one before it in the list, so the first row has a time and
    // the next ones only after a gap of at least 300 seconds.
    in.showTime = ChatHistoryTexts::showsTimeHeader(messages, index);
    in.groupMembers = session_->members();
    in.groupID = session_->groupId();
    in.previewWithConversation = true;
    // Reads the hits at the time of the call, including those loaded since, and returns an empty
    // list if the result list is gone.
    in.mediaList = [results = QPointer<ChatHistoryResults>(results_)] {
        return results ? results->model()->messages() : QList<ChatMessage>();
    };
    in.sameKindOnly = true;
    in.trailingView = arrow;
    in.othersLayout = true;
    in.avatarOpensProfile = true;
    in.look = MessageRowLook::of(this);
    auto* row = new QWidget;
    auto* line = new QVBoxLayout(row);
    line->setContentsMargins(12, 4, 12, 4);
    auto* bubble = new MessageBubble(std::move(in), row);
    bubble->setObjectName(QStringLiteral("chatHistoryBubble"));
    line->addWidget(bubble);
    return row;
}

QCoro::Task<> MobileChatHistoryPage::openChatAt(int index) {
    const QList<ChatMessage> messages = session_->state().messages;
    // Messages are fetched at the click but the index is as old as the row, so an index beyond a
    // list that has shrunk ends here without effect.
    if (index < 0 || index >= messages.size()) co_return;
    QPointer<MobileChatHistoryPage> self(this);
    // The session calls this later, when the page may have been destroyed, so both the page and
    // its picker are checked first.
    const std::function<void()> closePicker = [self] {
        if (self && self->picker_) self->picker_->finish(false);
    };
    // The router is found before the coroutine first waits, while the page is still there to
    // search from. The message goes along by value, so later changes to the list don't affect it.
    co_await session_->openChatAt(messages.at(index), Router::of(this), closePicker);
}

}  // namespace velora
