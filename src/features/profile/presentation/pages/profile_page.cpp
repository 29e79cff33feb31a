/*
 * Builds the profile tab: a header with avatar and name above a menu of settings, feedback, update
 * check, about and the installed version. The header follows userInfoProvider, redrawn by refresh
 * on each change, and the menu is fixed once built. Navigation looks up the Router at the tap. The
 * update check runs as a coroutine through ProfileUpdatePorts, functions that can be replaced, and
 * ends either in the update dialog or in a small card telling that the version is current.
 */
#include "features/profile/presentation/pages/profile_page.h"

#include "core/config/app_config.h"
#include "core/storage/user_storage.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "features/profile/presentation/widgets/profile_card_parts.h"
#include "features/profile/presentation/widgets/profile_cards.h"
#include "features/profile/presentation/widgets/profile_header.h"
#include "platform/async/liveness.h"
#include "platform/async/next_frame.h"
#include "platform/async/signal_awaiter.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/update/app_update_util.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velora {

namespace {

// "检查更新" when there is nothing newer: the installed version and one button.
class LatestVersionDialog : public ProfileCard {
public:
    LatestVersionDialog(QWidget* context, const QString& version)
        : ProfileCard(context, QStringLiteral("检查更新"), 128, QStringLiteral("latestVersionDialog")) {
        for (const QString& line : QStringList{QStringLiteral("当前版本：v") + version, QStringLiteral("已是最新版本")}) {
            auto* l = new QLabel(line, card());
            l->setTextFormat(Qt::PlainText);
            l->setStyleSheet(QStringLiteral("font-size:14px;color:#1A1A1A;"));
            body()->addWidget(l);
            body()->addSpacing(6);
        }
        addConfirmButton(QStringLiteral("确定"));
        // There is nothing to choose, so the single button just ends the card; checkForUpdates is
        // waiting for its finished signal.
        connect(this, &ProfileCard::confirmed, this, [this] { finish(true); });
    }
};

// The value pointer decides the kind of row. Null gives a tappable row with a hand cursor and a
// chevron; otherwise the row has an arrow cursor and a grey label, handed back through the pointer
// for the caller to fill.
QPushButton* menuRow(QWidget* parent, const QString& icon, const QString& title, QLabel** value) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QStringLiteral("profileMenu_") + icon);
    b->setCursor(value ? Qt::ArrowCursor : Qt::PointingHandCursor);
    b->setFixedHeight(52);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"
                                    "QPushButton:hover{background:#F7F8FA;}"));
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(16, 0, 12, 0);
    row->setSpacing(12);
    auto* i = new QLabel(b);
    i->setPixmap(profileIcon(icon, 24));
    auto* t = new QLabel(title, b);
    t->setTextFormat(Qt::PlainText);
    t->setStyleSheet(QStringLiteral("font-size:15px;color:#1A1A1A;"));
    row->addWidget(i);
    row->addWidget(t, 1);
    QLabel* end = new QLabel(b);
    if (value) {
        end->setTextFormat(Qt::PlainText);
        end->setStyleSheet(QStringLiteral("font-size:14px;color:#8A8A8A;"));
        *value = end;
    } else {
        end->setPixmap(profileIcon(QStringLiteral("chevron"), 18));
    }
    row->addWidget(end);
    // Mouse events pass through the labels to the button, so hover and click cover the whole row.
    for (QLabel* l : {i, t, end}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return b;
}

}  // namespace

// The order is check, show the dialog, remember the dismissal; the initialisers are positional, so
// it has to match the fields.
ProfileUpdatePorts ProfileUpdatePorts::standard() {
    return ProfileUpdatePorts{
        [] { return AppUpdateUtil::checkForUpdates(); },
        [](QWidget* context, VersionInfo info) { return AppUpdateUtil::showUpdateDialog(context, std::move(info)); },
        [](const VersionInfo& info) { AppUpdateUtil::rememberUpdatePromptDismissed(info); },
    };
}

ProfilePage::ProfilePage(ProviderContainer* container, ProfileUpdatePorts ports, QWidget* parent)
    : QWidget(parent), container_(container), ports_(std::move(ports)) {
    setObjectName(QStringLiteral("profilePage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#profilePage{background:#F5F6F8;}"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("profileScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the content's width the same whether or not the page
    // overflows.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("profileContent"));
    content->setStyleSheet(QStringLiteral("#profileContent{background:#F5F6F8;}"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 20);
    col->setSpacing(0);

    // The state is read when the avatar is tapped, so the preview shows the face and name of that
    // moment.
    header_ = new ProfileHeader([this] {
        const UserInfoState user = container_ ? container_->read(userInfoProvider)->state() : UserInfoState{};
        AvatarPreviewDialog::show(this, user.faceUrl, pageDisplayName());
    }, content);
    col->addWidget(header_);

    auto* menu = new QWidget(content);
    menu->setObjectName(QStringLiteral("profileMenu"));
    menu->setAttribute(Qt::WA_StyledBackground);
    menu->setStyleSheet(QStringLiteral("#profileMenu{background:white;border-radius:14px;}"));
    auto* rows = new QVBoxLayout(menu);
    rows->setContentsMargins(0, 6, 0, 6);
    rows->setSpacing(0);
    // The icon name also ends up in the button's object name, as in profileMenu_settings, and the
    // title is the key for row(). Changing either affects whoever finds the row by it.
    const struct {
        const char* icon;
        QString title;
        std::function<void()> tap;
    } entries[] = {
        {"settings", QStringLiteral("设置"), [this] { if (Router* r = Router::of(this)) r->push(QStringLiteral("/settings")); }},
        {"feedback", QStringLiteral("意见反馈"), [this] { if (Router* r = Router::of(this)) r->push(QStringLiteral("/feedback")); }},
        {"update", QStringLiteral("检查更新"), [this] { checkForUpdates(); }},
        {"about", QStringLiteral("关于Velora"), [this] { if (Router* r = Router::of(this)) r->push(QStringLiteral("/about")); }},
    };
    for (const auto& e : entries) {
        QPushButton* b = menuRow(menu, QLatin1String(e.icon), e.title, nullptr);
        // The connection keeps its own copy of the action, so the local table may go when the
        // constructor ends.
        connect(b, &QPushButton::clicked, this, e.tap);
        rows->addWidget(b);
        rows_.append({e.title, b});
    }
    // Passing version_ makes this the display-only row. No click is connected, but it is still
    // filed in rows_ so that row() finds it.
    QPushButton* versionRow = menuRow(menu, QStringLiteral("version"), QStringLiteral("当前版本"), &version_);
    rows->addWidget(versionRow);
    rows_.append({QStringLiteral("当前版本"), versionRow});
    auto* menuWrap = new QHBoxLayout;
    menuWrap->setContentsMargins(20, 4, 20, 0);
    menuWrap->addWidget(menu);
    col->addLayout(menuWrap);
    col->addStretch(1);
    // The content was made without a parent; the scroll area takes ownership of it here, once its
    // layout is complete.
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // The version of the installed package; a missing one reads as 1.0.0.
    versionText_ = AppConfig::instance().appVersion.isEmpty() ? QStringLiteral("1.0.0") : AppConfig::instance().appVersion;
    // versionText_ itself stays without the v, because LatestVersionDialog puts its own in front.
    version_->setText(QStringLiteral("v") + versionText_);

    // The header is drawn at once from the state already held. The request goes out after the next
    // frame, by which time the container may be gone, hence the second test.
    if (container_) container_->watch(userInfoProvider, this, [this](UserInfoNotifier*) { refresh(); });
    refresh();
    afterNextFrame(this, [this] {
        if (container_) container_->read(userInfoProvider)->fetchCurrentUserInfo();
    });
}

QPushButton* ProfilePage::row(const QString& title) const {
    for (const auto& [t, b] : rows_)
        if (t == title) return b;
    return nullptr;
}

// The nickname if it is not empty, else the user id. Without either, or without a container, the
// name is empty; there is no placeholder text here.
QString ProfilePage::pageDisplayName() const {
    if (!container_) return QString();
    const UserInfoState& user = container_->read(userInfoProvider)->state();
    if (user.nickname && !user.nickname->isEmpty()) return *user.nickname;
    return user.userId.value_or(QString());
}

// Besides the profile state, the header gets the user id of the stored login, or none when no
// login is stored.
void ProfilePage::refresh() {
    const UserInfoState user = container_ ? container_->read(userInfoProvider)->state() : UserInfoState{};
    const auto login = UserStorage::instance().getLoginInfo();
    header_->setProfile(user, login ? std::optional<QString>(login->userId) : std::nullopt);
}

// Without a check function the tap does nothing. Each other port is tested just before its use and
// may be empty too.
QCoro::Task<> ProfilePage::checkForUpdates() {
    if (!ports_.check) co_return;
    const CallGuard guard(this);
    const CheckUpdateResult result = co_await ports_.check();
    // The answer can come after the page was destroyed or the user moved elsewhere; no dialog may
    // open then. The guard has to be tested first, since isVisible needs a living page.
    if (!guard || !isVisible()) co_return;
    // Both are required, because the dialog and the remembered dismissal work on the version info.
    if (result.hasUpdate && result.versionInfo) {
        // The info and the function are copied into the coroutine, because the page may be
        // destroyed while the dialog is open and ports_ with it. After that wait nothing of the
        // page is used.
        const VersionInfo info = *result.versionInfo;
        const auto remember = ports_.rememberDismissed;
        // Three answers are possible: true, false, or empty. It also stays empty when there is no
        // function to show the dialog, which then counts as a dismissal.
        std::optional<bool> choice;
        if (ports_.showUpdate) choice = co_await ports_.showUpdate(this, info);
        // A refusal or a dismissal is remembered; the choice to update is not.
        if (choice != std::optional<bool>(true) && remember) remember(info);
        co_return;
    }
    // Waiting for the card keeps this task running until the card has finished, so a caller that
    // awaits the check also waits for the user.
    QPointer<WindowCard> dialog = new LatestVersionDialog(this, versionText_);
    dialog->present();
    co_await awaitSignal(dialog.data(), &WindowCard::finished);
}

}  // namespace velora
