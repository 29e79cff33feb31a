/*
 * Lists the blocked users and lets each be taken off the list. State lives in loading_, error_,
 * users_ and removing_; the coroutines change these and then call render, which throws the old
 * body away and builds a new one from them. loadBlacklist syncs the ids, fetches the profiles
 * together and replaces users_. removeFromBlacklist asks first, marks the user as being removed
 * while the service call runs, and drops the row on success. After an await, page members are used
 * only once the guard has been checked, as the page may have closed or a newer load begun.
 */
#include "features/settings/presentation/privacy_pages/contact_blacklist_page.h"

#include "im/im_managers/friendship_manager.h"
#include "core/storage/user_storage.h"
#include "platform/async/when_all.h"
#include "platform/logging/log_util.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/page_title_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <vector>

namespace velora {

namespace {

constexpr int kRowHeight = 64;
constexpr int kAvatarSize = 42;
constexpr int kSidePadding = 16;
constexpr int kAvatarGap = 12;

QLabel* centredText(const QString& text, const QString& style, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    // Names and messages are shown literally, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(style);
    return label;
}

// A profile, or a contact that carries the user id alone.
QCoro::Task<Contact> profileOrId(QString userId) {
    auto reading = FriendshipManager::getUserInfo(userId);
    std::optional<Contact> contact = co_await reading;
    if (contact) co_return *contact;
    Contact bare;
    bare.userID = userId;
    co_return bare;
}

}  // namespace

ContactBlacklistPage::ContactBlacklistPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("contactBlacklistPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#contactBlacklistPage{background:#F5F6F8;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    bar_ = new PageTitleBar(QStringLiteral("通讯录黑名单"), this);
    refresh_ = new QPushButton(QStringLiteral("刷新"), bar_);
    refresh_->setObjectName(QStringLiteral("blacklistRefresh"));
    refresh_->setCursor(Qt::PointingHandCursor);
    refresh_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#0093FF;font-size:14px;}"));
    // The refresh button is hidden whenever no list is shown, so its space in the bar has to be
    // kept.
    QSizePolicy keepPlace = refresh_->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);  // the title stays centred while it is hidden
    refresh_->setSizePolicy(keepPlace);
    bar_->setTrailing(refresh_);
    connect(refresh_, &QPushButton::clicked, this, [this] { loadBlacklist(); });
    col->addWidget(bar_);
    // Comes last because the load calls render, which needs refresh_ and the page's layout in
    // place.
    loadBlacklist();
}

std::optional<QString> ContactBlacklistPage::nicknameLine(const Contact& contact) {
    const QString nickname = contact.nickName.trimmed();
    // Both sides are trimmed before comparing, so a nickname " Ann " beside the display name "Ann"
    // adds no second line.
    if (nickname.isEmpty() || nickname == contact.displayName().trimmed()) return std::nullopt;
    return nickname;
}

ToggleSwitch* ContactBlacklistPage::switchFor(const QString& userId) const {
    // A user without a shown row yields nullptr from the hash, which is also the case for everyone
    // while loading or in the error state.
    QWidget* row = rows_.value(userId);
    return row ? row->findChild<ToggleSwitch*>(QStringLiteral("blacklistSwitch")) : nullptr;
}

QWidget* ContactBlacklistPage::ringFor(const QString& userId) const {
    QWidget* row = rows_.value(userId);
    return row ? row->findChild<QWidget*>(QStringLiteral("blacklistRing")) : nullptr;
}

QCoro::Task<> ContactBlacklistPage::loadBlacklist() {
    // Each load draws a new generation number, so an earlier load that is still waiting fails its
    // guard and leaves the state to the newer one.
    const CallGuard guard(this, loads_.next());
    loading_ = true;
    error_.reset();
    // Shows the spinner before the first await. users_ still holds the previous list, but loading_
    // takes precedence in render.
    render();
    try {
        auto syncing = FriendshipManager::syncBlacklistToLocal();
        const std::optional<QStringList> ids = co_await syncing;
        if (!guard) co_return;
        // No value means the sync failed; an empty list is a valid result and leads to the text
        // for an empty block list.
        if (!ids) {
            loading_ = false;
            error_ = QStringLiteral("黑名单加载失败");
            render();
            co_return;
        }
        std::vector<QCoro::Task<Contact>> profiles;
        profiles.reserve(ids->size());
        // The tasks are created before any is awaited, so the reads can overlap instead of
        // queueing up.
        for (const QString& id : *ids) profiles.push_back(profileOrId(id));
        auto collecting = whenAll(std::move(profiles));
        const std::vector<Contact> contacts = co_await collecting;
        // A second check is needed, since the page may have closed or been reloaded while the
        // profiles were read.
        if (!guard) co_return;
        users_ = QList<Contact>(contacts.begin(), contacts.end());
        loading_ = false;
        render();
    } catch (const std::exception& e) {
        // Logged before the guard is checked, so a failure is recorded even when the page has
        // closed or a newer load has taken over.
        Log::e(QStringLiteral("加载黑名单失败: ") + QString::fromUtf8(e.what()));
        if (!guard) co_return;
        loading_ = false;
        error_ = QStringLiteral("黑名单加载失败");
        render();
    }
}

QCoro::Task<> ContactBlacklistPage::removeFromBlacklist(Contact contact) {
    // Copied out because the id is needed after the awaits, in the local store and in the filter
    // on users_.
    const QString userId = contact.userID;
    if (removing_.contains(userId)) co_return;
    const CallGuard guard(this);
    auto asking = DialogUtil::showConfirmDialog(
        this, QStringLiteral("移出黑名单"),
        QStringLiteral("确定将「") + contact.displayName() + QStringLiteral("」移出通讯录黑名单吗？"),
        QStringLiteral("移出"));
    const std::optional<bool> answer = co_await asking;
    // removing_ is tested again because another removal of the same user may have started while
    // this dialog was open.
    if (!guard || answer != true || removing_.contains(userId)) co_return;

    removing_.insert(userId);
    // Rebuilds the row with a progress ring in place of its switch, so the user cannot start the
    // same removal twice.
    render();
    QStringList ids;
    ids.append(userId);
    auto removingCall = FriendshipManager::removeFromBlacklist(ids);
    const bool removed = co_await removingCall;
    // The service no longer blocks the user: the copy on this device follows
    // whether or not anyone still looks at the page.
    if (removed) UserStorage::instance().removeBlockedUser(userId);
    if (!guard) co_return;
    // Cleared on success and on failure alike; after a failure the next render brings the switch
    // back, still on.
    removing_.remove(userId);
    if (removed) {
        // Filters by id instead of a remembered position, as a reload may have replaced users_ in
        // the meantime. An id that is no longer there changes nothing.
        users_.removeIf([&userId](const Contact& c) { return c.userID == userId; });
        render();
        ToastUtils::showCenterToast(this, QStringLiteral("已移出黑名单"));
    } else {
        render();
        ToastUtils::showCenterToast(this, QStringLiteral("移出黑名单失败"));
    }
}

void ContactBlacklistPage::render() {
    // rows_ and retry_ hold plain pointers into the old body, so they are cleared before it goes.
    rows_.clear();
    retry_ = nullptr;
    if (body_) {
        body_->hide();
        layout()->removeWidget(body_);
        // Deletion is deferred because render can run inside a click of the retry button, which is
        // a child of this body. Until it happens, hiding and leaving the layout keep the old body
        // from showing beside the new one.
        body_->deleteLater();
    }
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("blacklistBody"));
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(0, 0, 0, 0);
    // The order of the branches below matters: loading wins over an error, and an error over an
    // empty or outdated list.
    const bool listShown = !loading_ && !error_ && !users_.isEmpty();
    refresh_->setVisible(listShown);

    if (loading_) {
        layout->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, body_), 0, Qt::AlignCenter);
    } else if (error_) {
        layout->addStretch(1);
        layout->addWidget(centredText(*error_, QStringLiteral("font-size:15px;color:#1A1A1A;"), body_));
        retry_ = new QPushButton(QStringLiteral("重试"), body_);
        retry_->setObjectName(QStringLiteral("blacklistRetry"));
        retry_->setCursor(Qt::PointingHandCursor);
        retry_->setFixedSize(96, 34);
        retry_->setStyleSheet(QStringLiteral(
            "QPushButton{border:none;border-radius:6px;background:#0093FF;color:white;font-size:14px;}"));
        connect(retry_, &QPushButton::clicked, this, [this] { loadBlacklist(); });
        layout->addSpacing(12);
        layout->addWidget(retry_, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    } else if (users_.isEmpty()) {
        layout->addWidget(centredText(QStringLiteral("暂无黑名单用户"), QStringLiteral("font-size:15px;color:#999999;"),
                                      body_),
                          1);
    } else {
        auto* scroll = new QScrollArea(body_);
        scroll->setObjectName(QStringLiteral("blacklistList"));
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("blacklistRows"));
        list->setAttribute(Qt::WA_StyledBackground);
        list->setStyleSheet(QStringLiteral("#blacklistRows{background:white;}"));
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (int i = 0; i < users_.size(); ++i) {
            if (i > 0) {
                auto* divider = new QFrame(list);
                divider->setFixedHeight(1);
                divider->setStyleSheet(QStringLiteral("background:#F0F0F0;"));
                auto* indent = new QHBoxLayout;
                // 16 + 42 + 12 = 70, so the divider starts where the names start, not under the
                // avatar.
                indent->setContentsMargins(kSidePadding + kAvatarSize + kAvatarGap, 0, 0, 0);
                indent->addWidget(divider);
                rows->addLayout(indent);
            }
            QWidget* row = buildRow(users_[i], list);
            // Keyed by user id for rowFor, switchFor and ringFor; a second entry with the same id
            // would replace the first in the hash.
            rows_.insert(users_[i].userID, row);
            rows->addWidget(row);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        layout->addWidget(scroll);
    }
    // The local variable named layout hides the member function, hence this->layout() for the
    // page's own layout.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(body_, 1);
    // A child created under a page that is already visible starts out hidden.
    body_->show();
}

QWidget* ContactBlacklistPage::buildRow(const Contact& contact, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("blacklistRow"));
    row->setFixedHeight(kRowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
    line->setSpacing(kAvatarGap);
    const QString name = contact.displayName();
    UserAvatar::Params avatar;
    avatar.faceUrl = contact.faceUrl;
    avatar.name = name;
    avatar.size = kAvatarSize;
    avatar.radius = 12;
    line->addWidget(new UserAvatar(avatar, row));

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    auto* nameLabel = new QLabel(name, row);
    nameLabel->setObjectName(QStringLiteral("blacklistName"));
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setStyleSheet(QStringLiteral("font-size:15px;color:#1A1A1A;"));
    texts->addWidget(nameLabel);
    if (const std::optional<QString> nickname = nicknameLine(contact)) {
        auto* nickLabel = new QLabel(*nickname, row);
        nickLabel->setObjectName(QStringLiteral("blacklistNickname"));
        nickLabel->setTextFormat(Qt::PlainText);
        nickLabel->setStyleSheet(QStringLiteral("font-size:13px;color:#999999;"));
        texts->addWidget(nickLabel);
    }
    texts->addStretch(1);
    line->addLayout(texts, 1);

    // Read from removing_ and not from the old row, so a removal in progress keeps its ring when a
    // reload or another removal rebuilds the list.
    if (removing_.contains(contact.userID)) {
        auto* ring = new Spinner(QColor(0x00, 0x93, 0xFF), 18, row);
        ring->setObjectName(QStringLiteral("blacklistRing"));
        line->addWidget(ring);
    } else {
        auto* toggle = new ToggleSwitch(row);
        toggle->setObjectName(QStringLiteral("blacklistSwitch"));
        // Set before connecting, so the initial state cannot reach the handler.
        toggle->setChecked(true);
        // The contact is captured by value, since users_ may be replaced while the row still
        // exists.
        connect(toggle, &ToggleSwitch::toggled, this, [this, toggle, contact](bool on) {
            if (on) return;
            // The switch stays on: only a finished removal takes the row away.
            const QSignalBlocker quiet(toggle);
            toggle->setChecked(true);
            // Passed by value into the coroutine, which outlives this handler and possibly the
            // switch itself.
            removeFromBlacklist(contact);
        });
        line->addWidget(toggle);
    }
    return row;
}

}  // namespace velora
