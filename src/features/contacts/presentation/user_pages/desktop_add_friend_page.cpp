/*
 * Draws a search field, a card that repeats the keyword and the row of the found user, and sends
 * friend applications from that row. Input goes to searchUserProvider, whose state comes back
 * through the watch set in the constructor; refresh() then discards the card and the results and
 * builds them anew. Friendship answers survive these rebuilds in isFriend_: buildEntry starts a
 * check for an id it does not know yet, and a positive answer causes one more refresh. The
 * coroutines hold a CallGuard because the page may close while they wait.
 */
#include "features/contacts/presentation/user_pages/desktop_add_friend_page.h"

#include "im/im_managers/friendship_manager.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "features/contacts/presentation/providers/search_user_provider.h"
#include "features/contacts/presentation/widgets/add_friend_dialog.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "platform/async/liveness.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velora {

namespace {

// A result row: a click outside its add button opens the user.
class ResultEntry : public QWidget {
public:
    ResultEntry(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the row does nothing, so a press can be cancelled by dragging away. A
        // QPushButton accepts its own mouse events, so a click on the add button does not arrive
        // here.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onClick_();
    }

private:
    std::function<void()> onClick_;
};

}  // namespace

// Builds the search bar once and leaves content_ empty for refresh() to fill. Without a container
// the controls are still drawn, but no search is sent.
DesktopAddFriendPage::DesktopAddFriendPage(ProviderContainer* container, std::optional<QString> keyword,
                                           QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("addFriendPage"));
    // A QWidget subclass paints its style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#addFriendPage{background:white;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(12);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("addFriendSearchBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#addFriendSearchBar{background:#F5F6F7;border-radius:8px;}"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 4, 6, 4);
    auto* icon = new QLabel(bar);
    icon->setPixmap(DialogParts::searchIcon(devicePixelRatioF()).pixmap(16, 16));
    row->addWidget(icon);
    edit_ = new QLineEdit(bar);
    edit_->setObjectName(QStringLiteral("addFriendSearchEdit"));
    edit_->setPlaceholderText(QStringLiteral("输入手机号或用户名搜索"));
    edit_->setStyleSheet(QStringLiteral("QLineEdit{border:none;background:transparent;font-size:14px;}"));
    edit_->setFixedHeight(32);
    row->addWidget(edit_, 1);
    clear_ = new QPushButton(QStringLiteral("×"), bar);
    clear_->setObjectName(QStringLiteral("addFriendSearchClear"));
    clear_->setFixedSize(24, 24);
    clear_->setCursor(Qt::PointingHandCursor);
    clear_->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#999;font-size:16px;}"));
    row->addWidget(clear_);
    search_ = new QPushButton(QStringLiteral("搜索"), bar);
    search_->setObjectName(QStringLiteral("addFriendSearchButton"));
    search_->setCursor(Qt::PointingHandCursor);
    search_->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#0093FF;font-size:14px;padding:0 8px;}"));
    row->addWidget(search_);
    col->addWidget(bar);
    // The changing parts have their own layout, so refresh() can replace them without touching the
    // search bar; the stretch below keeps both at the top.
    content_ = new QVBoxLayout;
    content_->setSpacing(12);
    col->addLayout(content_);
    col->addStretch();

    connect(clear_, &QPushButton::clicked, this, [this] { clearSearch(); });
    connect(search_, &QPushButton::clicked, this, [this] { submitSearch(edit_->text()); });
    connect(edit_, &QLineEdit::returnPressed, this, [this] { submitSearch(edit_->text()); });
    // Text emptied by hand, or only spaces, ends the search as the clear button does. refresh() is
    // called here as well because the card and the clear button depend on the typed text, which
    // can change while the search state does not.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.trimmed().isEmpty() && container_) container_->read(searchUserProvider)->clear();
        refresh();
    });
    if (container_) container_->watch(searchUserProvider, this, [this](SearchUser*) { refresh(); });

    const QString initial = keyword.value_or(QString());
    // Runs when control is back in the event loop, after the constructor has returned. With the
    // page as context object the call is dropped if the page is deleted first.
    QTimer::singleShot(0, this, [this, initial] {
        if (!container_) return;
        edit_->setFocus();
        if (!initial.isEmpty()) {
            // Keeps setText from running the textChanged handler; the search and the refresh()
            // below do that work once.
            const QSignalBlocker quiet(edit_);
            edit_->setText(initial);
            container_->read(searchUserProvider)->searchUsers(initial);
        } else {
            // The provider is kept alive after the page closes, so a page opened without a keyword
            // has to drop the previous search here, or its result would appear again.
            container_->read(searchUserProvider)->clear();
        }
        refresh();
    });
    refresh();
}

// The typed text wins; an empty field falls back to the keyword of the last search. A field
// holding " 138 " gives "138", while an empty field after a search for " tom " gives "tom".
QString DesktopAddFriendPage::displayKeyword() const {
    const QString typed = edit_->text().trimmed();
    if (!typed.isEmpty() || !container_) return typed;
    return container_->read(searchUserProvider)->state().keyword.trimmed();
}

void DesktopAddFriendPage::submitSearch(const QString& text) {
    const QString keyword = text.trimmed();
    if (keyword.isEmpty() || !container_) return;
    edit_->clearFocus();
    // The task is not awaited: loading, result and error reach the page through the watch on the
    // provider.
    container_->read(searchUserProvider)->searchUsers(keyword);
}

void DesktopAddFriendPage::clearSearch() {
    // Clearing a field that holds text already clears the search through textChanged. The explicit
    // clear below covers a field that was empty while the state still held a keyword, a case in
    // which the clear button is visible too.
    edit_->clear();
    if (container_) container_->read(searchUserProvider)->clear();
    edit_->setFocus();
}

void DesktopAddFriendPage::refresh() {
    const SearchUserState state = container_ ? container_->read(searchUserProvider)->state() : SearchUserState{};
    clear_->setVisible(!edit_->text().isEmpty() || !state.keyword.isEmpty());
    if (card_) {
        // Hidden at once but deleted only from the event loop: refresh() can be running because of
        // a click on this very card, and a button must not be destroyed inside its own signal. The
        // same goes for the add buttons inside results_.
        card_->hide();
        card_->deleteLater();
        card_ = nullptr;
    }
    if (results_) {
        results_->hide();
        results_->deleteLater();
        results_ = nullptr;
    }
    const QString shown = displayKeyword();
    // The card is offered before a search and again after one that failed or found nothing, so the
    // same keyword can be sent once more with a click.
    if (!shown.isEmpty() && !state.isLoading && state.results.isEmpty()) {
        card_ = new QPushButton(this);
        card_->setObjectName(QStringLiteral("addFriendSearchCard"));
        card_->setCursor(Qt::PointingHandCursor);
        card_->setFixedHeight(48);
        card_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #EEEEEE;border-radius:8px;background:white;}"
                                            "QPushButton:hover{background:#F7F8FA;}"));
        auto* l = new QHBoxLayout(card_);
        l->setContentsMargins(14, 0, 14, 0);
        l->addWidget(DialogParts::plainLabel(card_, QString(), QStringLiteral("搜索："),
                                             QStringLiteral("font-size:14px;color:#1A1A1A;background:transparent;")));
        QLabel* word = DialogParts::plainLabel(card_, QStringLiteral("addFriendSearchCardKeyword"), QString(),
                                               QStringLiteral("font-size:14px;color:#0093FF;background:transparent;"));
        // Only the label is cut, at 420 pixels; the tooltip and the click keep the full keyword.
        word->setText(word->fontMetrics().elidedText(shown, Qt::ElideRight, 420));
        word->setToolTip(shown);
        l->addWidget(word, 1);
        connect(card_, &QPushButton::clicked, this, [this, shown] { submitSearch(shown); });
        content_->addWidget(card_);
    }
    results_ = new QWidget(this);
    results_->setObjectName(QStringLiteral("addFriendResults"));
    auto* l = new QVBoxLayout(results_);
    l->setContentsMargins(0, 0, 0, 0);
    const QString muted = QStringLiteral("font-size:14px;color:#999;");
    // The order matters: loading hides whatever an earlier search left in the state, and an error
    // is shown before the results are looked at.
    if (state.isLoading) {
        l->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 24, results_), 0, Qt::AlignHCenter);
    } else if (state.error) {
        l->addWidget(DialogParts::plainLabel(results_, QString(), QStringLiteral("⊗"),
                                             QStringLiteral("font-size:32px;color:#CCCCCC;")),
                     0, Qt::AlignHCenter);
        l->addWidget(DialogParts::plainLabel(results_, QStringLiteral("addFriendError"), *state.error, muted), 0,
                     Qt::AlignHCenter);
    } else if (state.keyword.isEmpty()) {
        // Nothing searched yet.
    } else if (!state.results.isEmpty()) {
        for (const Contact& user : state.results) l->addWidget(buildEntry(user));
    } else {
        l->addWidget(DialogParts::plainLabel(results_, QStringLiteral("addFriendNotFound"), QStringLiteral("未找到用户"),
                                             muted),
                     0, Qt::AlignHCenter);
    }
    content_->addWidget(results_);
}

QWidget* DesktopAddFriendPage::buildEntry(const Contact& user) {
    // Copied for the click handler, because user refers to the state copy local to refresh(),
    // which is gone when the click comes.
    const QString id = user.userID;
    auto* entry = new ResultEntry([this, id] { openUserDetail(id); }, results_);
    entry->setObjectName(QStringLiteral("addFriendEntry"));
    entry->setAttribute(Qt::WA_StyledBackground);
    entry->setStyleSheet(QStringLiteral("#addFriendEntry{background:#F7F8FA;border-radius:10px;}"));
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    UserAvatar::Params face;
    face.faceUrl = user.faceUrl;
    face.name = user.displayName();
    face.size = 44;
    face.radius = 6;
    row->addWidget(new UserAvatar(face, entry));
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(DialogParts::plainLabel(entry, QStringLiteral("addFriendEntryName"), user.displayName(),
                                             QStringLiteral("font-size:15px;font-weight:600;color:#1A1A1A;")));
    names->addWidget(DialogParts::plainLabel(entry, QStringLiteral("addFriendEntryNumber"),
                                             QStringLiteral("Velora号：") + user.customInfo.value(QStringLiteral("UserName")),
                                             QStringLiteral("font-size:13px;color:#8A8A8A;")));
    row->addLayout(names, 1);
    // The check enters the id into isFriend_ before its first wait, so the rebuilds that follow do
    // not start a second one.
    if (!isFriend_.contains(id)) checkFriendship(id);
    // Only a known yes hides the button. An id whose check is still running holds no value and is
    // treated like a no, so the button is there from the start.
    if (isFriend_.value(id) != std::optional<bool>(true)) {
        auto* add = new QPushButton(QStringLiteral("添加"), entry);
        // The id is part of the object name because addButtonFor looks the button up by it.
        add->setObjectName(QStringLiteral("addFriendAdd_") + id);
        add->setCursor(Qt::PointingHandCursor);
        add->setFixedSize(64, 30);
        add->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:6px;background:#0093FF;color:white;}"));
        connect(add, &QPushButton::clicked, this, [this, user] { addFriend(user); });
        row->addWidget(add);
    }
    return entry;
}

QPushButton* DesktopAddFriendPage::addButtonFor(const QString& userId) const {
    if (!results_) return nullptr;
    return results_->findChild<QPushButton*>(QStringLiteral("addFriendAdd_") + userId);
}

QCoro::Task<> DesktopAddFriendPage::checkFriendship(QString userId) {
    isFriend_.insert(userId, std::nullopt);
    const CallGuard guard(this);
    const bool isFriend = co_await FriendshipManager::checkFriendship(userId, false);
    if (!guard.ok()) co_return;
    // A finished add keeps its answer.
    if (isFriend_.value(userId)) co_return;
    isFriend_.insert(userId, isFriend);
    // A no changes nothing on screen, since the row already shows the button while the answer is
    // pending.
    if (isFriend) refresh();
}

void DesktopAddFriendPage::openUserDetail(const QString& userId) {
    if (Router* router = Router::of(this))
        router->push(UserAvatar::userDetailLocation(userId, QStringLiteral("add_friend")));
}

// The contact is taken by value, so it lives in the coroutine and outlasts the row and the button
// that started it, which a refresh() may delete during the dialog.
QCoro::Task<> DesktopAddFriendPage::addFriend(Contact user) {
    const CallGuard guard(this);
    const std::optional<AddFriendDialog::FormAnswer> form = co_await AddFriendDialog::ask(this, user);
    // No form means the dialog ended without an answer. container_ is a QPointer and may have
    // become null during the wait.
    if (!form || !guard.ok() || !container_) co_return;
    const bool ok = co_await container_->read(friendRequestsProvider)
                        ->applyApplication(form->greeting.trimmed(), form->remark.trimmed(), user.userID);
    if (!guard.ok()) co_return;
    ToastUtils::showCenterToast(this, ok ? QStringLiteral("好友申请已发送") : QStringLiteral("发送失败"));
    if (!ok) co_return;
    // Recorded when the application is sent, not when it is accepted: the button for this user
    // stays away for the life of the page. It stands before the clear, so the rebuilds that follow
    // already see it.
    isFriend_.insert(user.userID, true);
    edit_->clear();
    if (container_) container_->read(searchUserProvider)->clear();
}

}  // namespace velora
