/*
 * Builds the shell's left column and keeps it in step with the app's state. Unread counts and the
 * user's data come in through watches on the container, and the active tab is worked out anew from
 * the router's location at each change. Clicks go the other way: a tab emits tapped, the column
 * navigates, and the resulting location change is what lights the tab, so no click handler sets
 * the active state itself. The container and the router are held weakly and checked before use, as
 * either may be gone.
 */
#include "app/shell/desktop_tab_column.h"

#include "app/shell/desktop_profile_dialog.h"
#include "app/shell/desktop_shell_rules.h"
#include "domain/chat/conversation_id.h"
#include "shared/services/shell_neighbours.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "shared/services/page_locations.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/badge/unread_badge.h"
#include "shared/widgets/desktop_more_menu.h"
#include "shared/widgets/shell_assets.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {
// A box that reports a left click (the avatar's padding included).
class TapArea : public QWidget {
public:
    TapArea(std::function<void()> tap, QWidget* parent) : QWidget(parent), tap_(std::move(tap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Accepting the press makes this widget the one that receives the release; an ignored press
    // would pass on to the parent. A release outside the box does nothing, so a press can be
    // called off by dragging away.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && tap_) tap_();
    }

private:
    std::function<void()> tap_;
};
}  // namespace

// --- tab -------------------------------------------------------------------

DesktopTabButton::DesktopTabButton(QString label, QString defaultIcon, QString activeIcon, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), defaultIcon_(std::move(defaultIcon)), activeIcon_(std::move(activeIcon)) {
    setFixedSize(40, 40);
    setToolTip(label_);
    setCursor(Qt::PointingHandCursor);
    icon_ = new QLabel;
    icon_->setFixedSize(28, 28);
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The badge wraps the 28 px icon and is centred in the 40 px square: (40 - 28) / 2 = 6 on each
    // side. Icon and badge both let the mouse through, so that the button itself sees the press
    // and the release.
    badge_ = new UnreadBadge(0, icon_, std::nullopt, this);
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    badge_->setGeometry(6, 6, 28, 28);
    showIcon();
}

void DesktopTabButton::setActive(bool active) {
    // Location changes often leave the tab as it was; returning here saves loading the icon and
    // painting again.
    if (active == active_) return;
    active_ = active;
    showIcon();
    update();
}

void DesktopTabButton::setCount(int count) { badge_->setCount(count); }

void DesktopTabButton::showIcon() {
    icon_->setPixmap(assetPixmap(active_ ? activeIcon_ : defaultIcon_, QSize(28, 28), devicePixelRatioF()));
}

void DesktopTabButton::paintEvent(QPaintEvent*) {
    if (!active_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor tint(0x67, 0x50, 0xA4);
    tint.setAlphaF(0.1);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void DesktopTabButton::mousePressEvent(QMouseEvent* event) {
    // Pressing another button while the left one is held clears the flag, so the release that
    // follows is no tap.
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void DesktopTabButton::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // Emitted last, with pressed_ already cleared, because the receiver navigates and may change
    // much of the window before it returns.
    if (tap) Q_EMIT tapped();
}

// --- column ----------------------------------------------------------------

DesktopTabColumn::DesktopTabColumn(ProviderContainer& container, Router* router, QWidget* parent)
    : QWidget(parent), container_(&container), router_(router) {
    // Runs before the tab buttons and the more button are made, as these load their icons while
    // being constructed.
    initShellAssets();
    setObjectName(QStringLiteral("desktopTabColumn"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);

    // The 38 px avatar with 10 px of padding on both sides makes an area of 58, which just fits
    // the column's 60. The avatar lets the mouse through, so a click on it or on the padding
    // reaches the tap area alike.
    avatarArea_ = new TapArea([this]() { showDesktopProfileDialog(this); }, this);
    auto* avatarBox = new QVBoxLayout(avatarArea_);
    avatarBox->setContentsMargins(10, 10, 10, 10);
    UserAvatar::Params params;
    params.size = 38;
    params.radius = 12;
    avatar_ = new UserAvatar(params, avatarArea_);
    avatar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatarBox->addWidget(avatar_);
    column->addWidget(avatarArea_, 0, Qt::AlignHCenter);
    column->addSpacing(26);

    conversation_ = new DesktopTabButton(QStringLiteral("会话"), QStringLiteral("assets/icons/conversation_default.svg"),
                                         QStringLiteral("assets/icons/conversation_activate.svg"), this);
    contacts_ = new DesktopTabButton(QStringLiteral("联系人"), QStringLiteral("assets/icons/contact_default.svg"),
                                     QStringLiteral("assets/icons/contact_activate.svg"), this);
    // The badges stand out of the tab squares: the column draws them.
    conversation_->badge()->setBadgeHost(this);
    contacts_->badge()->setBadgeHost(this);
    column->addWidget(conversation_, 0, Qt::AlignHCenter);
    column->addSpacing(22);
    column->addWidget(contacts_, 0, Qt::AlignHCenter);
    // The stretch takes all spare height and so holds the more button at the bottom, 15 + 8 = 23
    // px above the column's edge.
    column->addStretch(1);

    more_ = new QToolButton(this);
    more_->setObjectName(QStringLiteral("tabColumnMore"));
    more_->setToolTip(QStringLiteral("更多"));
    more_->setAutoRaise(true);
    more_->setCursor(Qt::PointingHandCursor);
    more_->setFixedSize(40, 40);
    more_->setIconSize(QSize(24, 24));
    more_->setIcon(QIcon(assetPixmap(QStringLiteral("assets/icons/more_three.png"), QSize(24, 24), devicePixelRatioF())));
    // The hover tint is black at 13 of 255, about 5 %.
    more_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;border-radius:8px;}"
                                        "QToolButton:hover{background:rgba(0,0,0,13);}"));
    column->addWidget(more_, 0, Qt::AlignHCenter);
    column->addSpacing(15);

    connect(conversation_, &DesktopTabButton::tapped, this, [this]() { openConversations(); });
    connect(contacts_, &DesktopTabButton::tapped, this, [this]() { openContacts(); });
    connect(more_, &QToolButton::clicked, this, [this]() { showDesktopMoreMenu(this); });

    const ShellNeighbours& neighbours = ShellNeighbours::current();
    const QPointer<DesktopTabButton> conversationTab = conversation_;
    const QPointer<DesktopTabButton> contactsTab = contacts_;
    // The watch returns the present count, which sets the badge at once, and its callback delivers
    // later changes. The callbacks hold the tabs through QPointer, so a count arriving after a tab
    // is gone is dropped.
    conversation_->setCount(neighbours.watchConversationUnread(container, this, [conversationTab](int count) {
        if (conversationTab) conversationTab->setCount(count);
    }));
    contacts_->setCount(neighbours.watchFriendRequestUnread(container, this, [contactsTab](int count) {
        if (contactsTab) contactsTab->setCount(count);
    }));
    container.watch(userInfoProvider, this, [this](UserInfoNotifier*) { showUser(); });
    // The watch reports changes; this call fills in the face and the tooltip for the state that
    // exists already.
    showUser();

    // Without a router both tabs stay inactive, and clicking them does nothing.
    if (router_) connect(router_, &Router::locationChanged, this, [this]() { refreshActive(); });
    refreshActive();
}

void DesktopTabColumn::showUser() {
    if (!container_) return;
    const UserInfoState& user = container_->read(userInfoProvider)->state();
    avatar_->setFace(user.faceUrl, user.nickname);
    const QString nickname = user.nickname.value_or(QString());
    // A missing nickname and an empty one are treated alike: both leave the general label as the
    // tooltip.
    avatarArea_->setToolTip(nickname.isEmpty() ? QStringLiteral("个人资料") : nickname);
}

void DesktopTabColumn::refreshActive() {
    if (!router_) return;
    const QString path = router_->currentPath();
    const auto from = router_->currentState().queryParameter(QStringLiteral("from"));
    // The two tests are independent, so a location that belongs to neither tab leaves both unlit.
    // "/user_detail" lights the conversations tab when "from" is "conversation" and the contacts
    // tab otherwise.
    conversation_->setActive(shell_rules::isConversationTabActive(path, from));
    contacts_->setActive(shell_rules::isContactsTabActive(path, from));
}

void DesktopTabColumn::openConversations() {
    Router* router = router_;
    if (!router || !container_) return;
    // Back to the list, then the last open conversation again, if any.
    for (qsizetype n = router->stackLocations().size(); n > 1 && router->canPop(); --n) router->pop();
    router->replace(QStringLiteral("/conversation"));
    const ShellNeighbours& neighbours = ShellNeighbours::current();
    const QString id = neighbours.openConversationId(*container_);
    if (id.isEmpty()) {
        router->push(QStringLiteral("/conversation"));
    } else if (id == QStringView(systemNotificationsConversationId)) {
        // A chat's page marks itself open; the notices' page does not, so
        // they are marked open here, as a click on their row does.
        neighbours.setOpenConversation(*container_, id);
        router->push(QStringLiteral("/system_notifications"));
    } else {
        router->push(chatLocation(id));
    }
}

void DesktopTabColumn::openContacts() {
    if (!router_) return;
    router_->go(QStringLiteral("/contacts"));
    // The chat left behind comes back with the conversations tab, but is no
    // longer open. Set aside once its page has left (a list still shown
    // would load the chat again); the page's own closing then finds no chat
    // of its own open.
    if (container_) ShellNeighbours::current().setAsideOpenConversation(*container_);
}

void DesktopTabColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Children are painted after their parent, so an active tab's translucent tint blends with
    // this grey.
    p.fillRect(rect(), QColor(0xE3, 0xE4, 0xE5));
}

}  // namespace velora
