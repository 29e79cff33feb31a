/*
 * Lays out the settings page as a fixed menu on the left and one pane on the right, which select()
 * builds anew for each choice. State that must outlive a pane, such as the sound setting, the
 * version and the running update check, is kept in the page, and the pane builders read it back.
 * Text sizes follow the font size provider. Sound changes, update checks and sign-out are
 * coroutines that act differently depending on where the page lives: outside the main window they
 * send that window messages by name, inside it they skip the message to themselves or handle the
 * work locally.
 */
#include "features/settings/presentation/pages/desktop_settings_page.h"

#include "features/settings/presentation/cache/chat_record_manage_page.h"
#include "features/settings/presentation/feedback/feedback_page.h"

#include "core/config/app_config.h"
#include "core/storage/user_storage.h"
#include "features/settings/presentation/pages/chat_background_pane.h"
#include "features/settings/presentation/pages/desktop_shortcut_settings_content.h"
#include "features/settings/presentation/pages/font_size_page.h"
#include "shared/preferences/font_size_provider.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/window_controller.h"
#include "shared/notifications/notification_util.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/services/window_controller_extention.h"
#include "shared/update/desktop_update_util.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/utils/web_link.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/shell_assets.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerSettingsAssets() { Q_INIT_RESOURCE(settings_assets); }

namespace velora {

namespace {
constexpr int kMenuWidth = 176;
constexpr int kRowHeight = 40;
const QColor kAccent = QColor::fromRgba(0xFF3D8FED);
const QString kSettingsWindowName = QStringLiteral("settings");

// One menu row: a 22 × 22 icon, 12 apart from its title (one line, elided);
// the selected row has a highlighted background.
class MenuRow : public QAbstractButton {
public:
    MenuRow(const QString& title, const QString& icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
        setText(title);
        setCheckable(true);
        setFixedHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return QSize(kMenuWidth, kRowHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The checked colour wins over the hover colour when the pointer is on the selected row.
        if (isChecked() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(isChecked() ? QColor(0xE6, 0xF0, 0xFD) : QColor(0xF2, 0xF3, 0xF5));
            // The highlight is inset from the row: on a 176 × 40 row it is 160 × 36, starting at
            // (8, 2).
            p.drawRoundedRect(QRectF(rect()).adjusted(8, 2, -8, -2), 6, 6);
        }
        const QPixmap pixmap = assetPixmap(icon_, QSize(22, 22), devicePixelRatioF());
        p.drawPixmap(20, (height() - 22) / 2, pixmap);
        // Text starts after the left margin, icon and gap, at 20 + 22 + 12 = 54, and leaves 12
        // free on the right. In a 176 wide row that is 110 px, and a longer title is elided to
        // this width.
        const QRect textRect(20 + 22 + 12, 0, width() - (20 + 22 + 12) - 12, height());
        p.setFont(font());
        p.setPen(isChecked() ? kAccent : QColor(0x33, 0x33, 0x33));
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    QString icon_;
};

// A row of the notification pane: title, subtitle and a trailing widget.
QWidget* settingRow(ScaledLabels& labels, const QString& title, const QString& subtitle, QWidget* trailing,
                    QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(20, 14, 20, 14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(labels.add(title, 14, false, row));
    QLabel* sub = labels.add(subtitle, 12, false, row);
    sub->setStyleSheet(QStringLiteral("color:#999999;"));
    // Lets a long subtitle grow the row in height instead of forcing the pane wider.
    sub->setWordWrap(true);
    texts->addWidget(sub);
    layout->addLayout(texts, 1);
    // The row takes ownership here, so callers can create the trailing widget without a parent.
    trailing->setParent(row);
    layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return row;
}

// A rounded white panel around `content`.
QWidget* inPanel(QWidget* content) {
    // Returned without a parent; select() hands it to the stacked layout, which adopts it. The
    // stretch at the end keeps the panel at the top and at its natural height.
    auto* holder = new QWidget;
    auto* outer = new QVBoxLayout(holder);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* panel = new QFrame(holder);
    panel->setObjectName(QStringLiteral("settingsPanel"));
    panel->setStyleSheet(QStringLiteral("#settingsPanel{background:white;border-radius:10px;}"));
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(0, 8, 0, 8);
    inner->addWidget(content);
    outer->addWidget(panel);
    outer->addStretch();
    return holder;
}

QWidget* centred(QWidget* content) { return centredInScrollArea(content); }

bool defaultOpenLink(const QUrl& url) { return QDesktopServices::openUrl(url); }

void sendWithoutWaiting(const QString& windowId, const QString& method, const QJsonValue& argument = QJsonValue()) {
    // A dropped task runs to its end; its reply is not wanted.
    auto sending = MultiWindow::instance().invokeMethod(windowId, method, argument);
    Q_UNUSED(sending);
}
}  // namespace

// The entries must follow the declaration order of MenuItemType, because menuRow() and select()
// use the enum's numeric value as an index into the rows built from this list. An entry inserted
// in one place alone would highlight the wrong row.
const QList<DesktopSettingsPage::MenuItem>& DesktopSettingsPage::menuItems() {
    static const QList<MenuItem> items{
        {MenuItemType::modifyPassword, QStringLiteral("修改密码"), QStringLiteral("assets/icons/setting/setting_password.png")},
        {MenuItemType::modifyInviteCode, QStringLiteral("修改企业号"), QStringLiteral("assets/icons/setting/setting_enterprise.png")},
        {MenuItemType::chatRecordManage, QStringLiteral("缓存管理"), QStringLiteral("assets/icons/setting/setting_clean.png")},
        {MenuItemType::notificationSound, QStringLiteral("消息通知"), QStringLiteral("assets/icons/setting/setting_cut.png")},
        {MenuItemType::fontSize, QStringLiteral("外观与字体"), QStringLiteral("assets/icons/setting/setting_apperance.png")},
        {MenuItemType::appearance, QStringLiteral("聊天背景"), QStringLiteral("assets/icons/setting/setting_background.png")},
        {MenuItemType::shortcut, QStringLiteral("快捷键设置"), QStringLiteral("assets/icons/setting/setting_cut.png")},
        {MenuItemType::youthMode, QStringLiteral("青少年模式"), QStringLiteral("assets/icons/setting/setting_children.png")},
        {MenuItemType::accountCancellation, QStringLiteral("账号注销"), QStringLiteral("assets/icons/setting/setting_delete.png")},
        {MenuItemType::feedback, QStringLiteral("意见反馈"), QStringLiteral("assets/icons/setting/setting_feedback.png")},
        {MenuItemType::about, QStringLiteral("关于Velora"), QStringLiteral("assets/icons/setting/setting_about.png")},
    };
    return items;
}

DesktopSettingsPage::DesktopSettingsPage(ProviderContainer* container, UserStorage* storage, QWidget* parent)
    : QWidget(parent), container_(container), storage_(storage), openLink_(defaultOpenLink) {
    // A static initialiser runs once per process, on the first page built, and the comma
    // expression merely yields a value for it. It has to come before the rows and panes load their
    // icons from these resources.
    static const bool assets = (registerSettingsAssets(), initShellAssets(), true);
    Q_UNUSED(assets);
    setObjectName(QStringLiteral("DesktopSettingsPage"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#DesktopSettingsPage{background:#F5F6F7;}"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* menu = new QWidget(this);
    menu->setObjectName(QStringLiteral("settingsMenu"));
    menu->setAttribute(Qt::WA_StyledBackground);
    menu->setStyleSheet(QStringLiteral("#settingsMenu{background:white;}"));
    menu->setFixedWidth(kMenuWidth);
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(0, 12, 0, 16);
    column->setSpacing(0);
    for (const MenuItem& item : menuItems()) {
        auto* row = new MenuRow(item.title, item.icon, menu);
        const MenuItemType type = item.type;
        connect(row, &QAbstractButton::clicked, this, [this, type]() { select(type); });
        column->addWidget(row);
        rows_.append(row);
    }
    column->addSpacing(12);
    // Not part of rows_, which is indexed by MenuItemType, so its font has to be set separately
    // wherever the rows get theirs.
    signOut_ = new QPushButton(QStringLiteral("退出登录"), menu);
    signOut_->setObjectName(QStringLiteral("signOutButton"));
    signOut_->setCursor(Qt::PointingHandCursor);
    signOut_->setStyleSheet(QStringLiteral("QPushButton{color:#F04B4B;background:#FDEDED;border:none;border-radius:6px;"
                                           "padding:8px;margin:0 16px;}"));
    connect(signOut_, &QPushButton::clicked, this, [this]() { signOut(); });
    column->addWidget(signOut_);
    column->addStretch();
    layout->addWidget(menu);

    auto* host = new QWidget(this);
    paneHost_ = new QStackedLayout(host);
    // The stretch gives all width beyond the fixed menu to the pane.
    layout->addWidget(host, 1);

    // Start-up: the version and the stored sound setting (other windows write
    // the store, so it is read from disk again).
    const QString version = AppConfig::instance().appVersion;
    // With no version in the configuration, version_ keeps the value it was initialised with.
    if (!version.isEmpty()) version_ = version;
    // The constructor parameter hides the method of the same name, hence this->. The reload has to
    // precede the read, or a value cached earlier in this process could be shown.
    this->storage().reload();
    sound_ = this->storage().isDesktopNotificationSoundEnabled();

    if (container) {
        container->watch(fontSizeProvider, this, [this](FontSizeNotifier* n) {
            labels_.apply(n->state());
            // The menu rows and the sign-out button are not registered with labels_, so each
            // change of scale sets their fonts by hand.
            for (QAbstractButton* row : rows_) row->setFont(ScaledLabels::fontAt(14, false, n->state()));
            signOut_->setFont(ScaledLabels::fontAt(14, false, n->state()));
        });
    }
    // Applies the present scale once, with or without a container to watch.
    const double scale = windowTextScale(container);
    labels_.apply(scale);
    for (QAbstractButton* row : rows_) row->setFont(ScaledLabels::fontAt(14, false, scale));
    signOut_->setFont(ScaledLabels::fontAt(14, false, scale));
    // Comes last because building a pane reads sound_, version_ and the label scale set above.
    select(selected_);
}

// A storage passed to the constructor takes precedence; otherwise the shared instance is used.
UserStorage& DesktopSettingsPage::storage() const { return storage_ ? *storage_ : UserStorage::instance(); }

bool DesktopSettingsPage::inMainWindow() const {
    const Engine* engine = Engine::forWidget(this);
    const auto& main = DesktopWindowManager::instance().mainWindowId();
    // False as well when the page has no engine or no main window is known, so callers then take
    // the path of a separate window.
    return engine && main && engine->id() == *main;
}

SettingsPaneSlot& SettingsPaneSlot::registered() {
    // One slot per process, created on first use. Its builders are looked up each time a pane is
    // built, so one that is registered later takes effect at the next selection.
    static SettingsPaneSlot slot;
    return slot;
}

// Relies on rows_ having the order of the enum; a value beyond the list gives null.
QAbstractButton* DesktopSettingsPage::menuRow(MenuItemType type) const { return rows_.value(static_cast<int>(type)); }

void DesktopSettingsPage::select(MenuItemType type) {
    selected_ = type;
    // Sets every row explicitly because a checkable button toggles itself before it emits
    // clicked(). A click on the row already selected would otherwise leave it unchecked; here it
    // is checked again, and its pane is rebuilt.
    for (int i = 0; i < rows_.size(); ++i) rows_[i]->setChecked(i == static_cast<int>(type));
    QWidget* next = buildPane(type);
    // The new pane is current before the old one is released, so the stack does not fall back to
    // some other page in between. deleteLater() leaves the old pane alive until control is back in
    // the event loop.
    paneHost_->addWidget(next);
    paneHost_->setCurrentWidget(next);
    if (pane_) pane_->deleteLater();
    pane_ = next;
}

QWidget* DesktopSettingsPage::buildPane(MenuItemType type) {
    // These point into the pane about to be replaced. Clearing them first keeps setSoundEnabled()
    // and showUpdateState(), which test for null, away from widgets that are going to be deleted;
    // notificationPane() and aboutPane() set them again.
    soundSwitch_ = nullptr;
    updateButton_ = nullptr;
    updateSpinner_ = nullptr;
    switch (type) {
    case MenuItemType::notificationSound: return inPanel(notificationPane());
    case MenuItemType::fontSize: return inPanel(new FontSizePage(container_));
    case MenuItemType::appearance: return centred(new ChatBackgroundPane(container_));
    case MenuItemType::about: return centred(aboutPane());
    case MenuItemType::shortcut: return centred(new DesktopShortcutSettingsContent(container_, storage_));
    case MenuItemType::modifyPassword:
        // The builder is supplied from outside through the slot; while it is empty the entry shows
        // the placeholder.
        if (const auto& build = SettingsPaneSlot::registered().modifyPassword) return centred(build(container_));
        return inPanel(placeholderPane());
    case MenuItemType::modifyInviteCode:
        if (const auto& build = SettingsPaneSlot::registered().modifyInviteCode) return centred(build(container_));
        return inPanel(placeholderPane());
    // This page and the feedback page go into the stack as they are, without a panel or scroll
    // area around them.
    case MenuItemType::chatRecordManage: return new ChatRecordManagePage(container_);
    case MenuItemType::feedback: return new FeedbackPage(container_);
    case MenuItemType::youthMode:
    case MenuItemType::accountCancellation: return inPanel(placeholderPane());
    }
    return inPanel(placeholderPane());
}

QWidget* DesktopSettingsPage::placeholderPane() {
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("placeholderPane"));
    pane->setMinimumHeight(320);
    auto* layout = new QVBoxLayout(pane);
    layout->addStretch();
    auto* icon = new QLabel(pane);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(assetPixmap(QStringLiteral("assets/icons/setting/setting_construction.png"), QSize(56, 56),
                                devicePixelRatioF()));
    layout->addWidget(icon);
    QLabel* text = labels_.add(QStringLiteral("功能开发中"), 14, false, pane);
    text->setAlignment(Qt::AlignCenter);
    text->setStyleSheet(QStringLiteral("color:#999999;"));
    layout->addWidget(text);
    layout->addStretch();
    return pane;
}

QWidget* DesktopSettingsPage::notificationPane() {
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("notificationPane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(QStringLiteral("soundSwitch"));
    // Set before the signal is connected, so showing the stored value does not count as a change
    // and is not saved again.
    toggle->setChecked(sound_);
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) {
        // sound_ holds the last accepted value, so a toggle that merely matches it starts no save.
        if (on != sound_) setSoundEnabled(on);
    });
    soundSwitch_ = toggle;
    layout->addWidget(settingRow(labels_, QStringLiteral("消息提示音"),
                                 QStringLiteral("开启后，电脑端收到新消息时播放提示音"), toggle, pane));
    auto* divider = new QFrame(pane);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#EEEEEE;margin:0 20px;"));
    layout->addWidget(divider);

    auto* chevron = new QLabel;
    chevron->setPixmap(assetPixmap(QStringLiteral("assets/icons/ui/chevron_right.svg"), QSize(16, 16),
                                   devicePixelRatioF(), QColor(0xBB, 0xBB, 0xBB)));
    QWidget* permission = settingRow(labels_, QStringLiteral("系统通知权限"),
                                     QStringLiteral("接收消息提醒、显示任务栏未读徽标需在系统设置中开启"), chevron,
                                     pane);
    permission->setObjectName(QStringLiteral("notificationPermissionRow"));
    permission->setCursor(Qt::PointingHandCursor);
    // A child of the row but not in its layout, so nothing positions it except the filter below.
    auto* opener = new QPushButton(permission);  // the whole row is the button
    opener->setObjectName(QStringLiteral("openNotificationSettings"));
    opener->setFlat(true);
    opener->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;}"));
    opener->setFocusPolicy(Qt::NoFocus);
    connect(opener, &QPushButton::clicked, this,
            [this]() { NotificationUtil::openSystemNotificationSettingsOrSay(this); });
    layout->addWidget(permission);
    // Keeps the invisible button over the whole row.
    struct Cover : QObject {
        QWidget* row;
        QWidget* button;
        // The row is the parent, so the filter is destroyed together with the row it watches and
        // no pointer to it needs to be kept.
        Cover(QWidget* r, QWidget* b) : QObject(r), row(r), button(b) { r->installEventFilter(this); }
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Resize) {
                // The row's first layout also arrives as a resize, which gives the button its
                // initial size. Raising it puts it above the labels, so a click on the text
                // reaches it too.
                button->setGeometry(row->rect());
                button->raise();
            }
            // The event is only observed; returning true would keep it from the row itself.
            return false;
        }
    };
    new Cover(permission, opener);
    return pane;
}

QWidget* DesktopSettingsPage::aboutPane() {
    auto* pane = new QWidget;
    pane->setObjectName(QStringLiteral("aboutPane"));
    auto* layout = new QVBoxLayout(pane);
    layout->setContentsMargins(0, 24, 0, 24);
    layout->setSpacing(12);
    auto* logo = new QLabel(pane);
    logo->setAlignment(Qt::AlignCenter);
    logo->setPixmap(assetPixmap(QStringLiteral("assets/images/logo.png"), QSize(80, 80), devicePixelRatioF()));
    layout->addWidget(logo);
    QLabel* name = labels_.add(QStringLiteral("Velora"), 20, true, pane);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    QLabel* version = labels_.add(QStringLiteral("当前版本 v") + version_, 13, false, pane);
    version->setObjectName(QStringLiteral("versionLabel"));
    version->setAlignment(Qt::AlignCenter);
    version->setStyleSheet(QStringLiteral("color:#999999;"));
    layout->addWidget(version);
    layout->addSpacing(8);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    auto* spinner = new Spinner(kAccent, 14, pane);
    updateSpinner_ = spinner;
    buttonRow->addWidget(spinner);
    auto* button = new QPushButton(pane);
    button->setObjectName(QStringLiteral("checkUpdateButton"));
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(assetPixmap(QStringLiteral("assets/icons/setting/setting_update.png"), QSize(16, 16),
                                      devicePixelRatioF())));
    button->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#3D8FED;border:none;border-radius:6px;"
                                         "padding:8px 20px;} QPushButton:disabled{background:#9CC4F4;}"));
    connect(button, &QPushButton::clicked, this, [this]() { checkUpdate(); });
    updateButton_ = button;
    buttonRow->addWidget(button);
    buttonRow->addStretch();
    layout->addLayout(buttonRow);
    // Has to follow the creation of both the button and the spinner. If the user leaves this pane
    // during a check and comes back, checking_ is still true and the new button starts disabled
    // with the spinner showing.
    showUpdateState();
    layout->addSpacing(12);

    auto* links = new QHBoxLayout;
    links->addStretch();
    // Capturing by reference is fine because the helper is used within this function alone. The
    // click handler inside outlives it and therefore copies the address.
    const auto addLink = [&](const QString& text, const QString& address) {
        auto* link = new QPushButton(text, pane);
        // The object name is chosen by comparing the text, so any text other than the agreement's
        // gets the privacy name.
        link->setObjectName(text == QStringLiteral("用户协议") ? QStringLiteral("agreementLink")
                                                               : QStringLiteral("privacyLink"));
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("QPushButton{color:#3D8FED;border:none;background:transparent;}"));
        connect(link, &QPushButton::clicked, this, [this, address]() { openLink(address); });
        links->addWidget(link);
    };
    addLink(QStringLiteral("用户协议"), AppConfig::instance().agreementUrl);
    links->addSpacing(16);
    addLink(QStringLiteral("隐私协议"), AppConfig::instance().privacyUrl);
    links->addStretch();
    layout->addLayout(links);
    return pane;
}

void DesktopSettingsPage::showUpdateState() {
    // Either pointer is null while another pane is showing; the state then stays in checking_
    // until aboutPane() displays it.
    if (updateButton_) {
        updateButton_->setText(checking_ ? QStringLiteral("检查中") : QStringLiteral("检查更新"));
        updateButton_->setEnabled(!checking_);
    }
    if (updateSpinner_) updateSpinner_->setVisible(checking_);
}

void DesktopSettingsPage::openLink(const QString& address) {
    // Only web pages are handed to the browser.
    const std::optional<QUrl> url = webLink(address);
    // The checks run left to right: an address rejected by webLink() never reaches the opener, and
    // an unset opener is not called. These cases and an opener that returns false all end in the
    // message below.
    if (url && openLink_ && openLink_(*url)) return;
    ToastUtils::showCenterToast(this, QStringLiteral("无法打开链接: ") + address);
}

QCoro::Task<> DesktopSettingsPage::setSoundEnabled(bool value) {
    const CallGuard guard(this);
    const bool previous = sound_;
    // The new value is taken over before it is saved, and the old one is kept for going back. If
    // turning the sound on fails to save, sound_ returns to false, the switch moves back to off
    // and the user is told.
    sound_ = value;
    if (soundSwitch_) {
        // Without the blocker, moving the switch from code would emit toggled() and run its
        // handler again.
        const QSignalBlocker quiet(soundSwitch_);
        soundSwitch_->setChecked(value);
    }
    if (!storage().setDesktopNotificationSoundEnabled(value)) {
        sound_ = previous;
        if (soundSwitch_) {
            const QSignalBlocker quiet(soundSwitch_);
            soundSwitch_->setChecked(previous);
        }
        ToastUtils::showCenterToast(this, QStringLiteral("保存失败"));
        co_return;
    }
    const auto mainId = DesktopWindowManager::instance().mainWindowId();
    // There is nobody to inform when no main window is known, or when this page is in it.
    if (!mainId || inMainWindow()) co_return;
    auto sending = MultiWindow::instance().invokeMethod(*mainId, QStringLiteral("setDesktopNotificationSoundEnabled"),
                                                        QJsonValue(value));
    // The setting is already stored at this point, so a failed message is just logged and not
    // rolled back. Nothing after the await uses the page.
    const MethodReply reply = co_await sending;
    if (!reply.ok()) Log::d(QStringLiteral("setDesktopNotificationSoundEnabled failed: ") + reply.describe());
}

QCoro::Task<> DesktopSettingsPage::hideOwnWindow() {
    Engine* engine = Engine::forWidget(this);
    // A page that belongs to no engine has no window to close.
    if (!engine) co_return;
    auto closing = WindowControllerExtension::close(WindowController::of(*engine));
    co_await closing;
}

QCoro::Task<> DesktopSettingsPage::checkUpdate() {
    // The flag is set before the first await, so a second call during a running check returns
    // here, even if it does not come from the disabled button.
    if (checking_) co_return;
    const CallGuard guard(this);
    checking_ = true;
    showUpdateState();
    if (inMainWindow()) {
        // Shown in the main window itself: check here and keep the window.
        auto checking = DesktopUpdateUtil::checkAndPrompt(this);
        co_await checking;
    } else {
        // The main window is asked to run the check and then told that the window named "settings"
        // has closed. Each reply is awaited in turn, and a failure is logged without stopping the
        // next step.
        if (const auto mainId = DesktopWindowManager::instance().mainWindowId()) {
            auto asking = MultiWindow::instance().invokeMethod(*mainId, QStringLiteral("checkUpdate"));
            const MethodReply asked = co_await asking;
            if (!asked.ok()) Log::d(QStringLiteral("checkUpdate failed: ") + asked.describe());
            auto telling = MultiWindow::instance().invokeMethod(*mainId, QStringLiteral("windowClosed"),
                                                                kSettingsWindowName);
            const MethodReply told = co_await telling;
            if (!told.ok()) Log::d(QStringLiteral("windowClosed failed: ") + told.describe());
        }
        // The page may have gone during the two awaits, and hideOwnWindow() needs it. With no main
        // window known, the messages are skipped but the window is closed all the same.
        if (guard) {
            auto hiding = hideOwnWindow();
            co_await hiding;
        }
    }
    // Tested again because the page can also disappear while its window is closing. If it still
    // exists, the button is made usable again for the next time the page is seen.
    if (!guard) co_return;
    checking_ = false;
    showUpdateState();
}

QCoro::Task<> DesktopSettingsPage::signOut() {
    const CallGuard guard(this);
    auto asking = DialogUtil::showConfirmDialog(this, QStringLiteral("退出登录"), QStringLiteral("确定要退出登录吗？"),
                                                QStringLiteral("退出"));
    const std::optional<bool> answer = co_await asking;
    // A dialog that ends without an answer counts as a refusal. The guard is tested first because
    // the page may have been destroyed while the dialog was open.
    if (!guard || !answer.value_or(false)) co_return;
    const auto mainId = DesktopWindowManager::instance().mainWindowId();
    if (inMainWindow()) {
        // The main window's own handler hides it, signs out and shows it again.
        if (mainId) sendWithoutWaiting(*mainId, QStringLiteral("logout"));
        co_return;
    }
    // "windowClosed" follows only when "logout" could be sent at all.
    if (mainId && MultiWindow::instance().engine(*mainId)) {
        // Both messages are issued in this order without waiting for a reply, so a slow sign-out
        // does not hold up closing this window.
        sendWithoutWaiting(*mainId, QStringLiteral("logout"));
        sendWithoutWaiting(*mainId, QStringLiteral("windowClosed"), kSettingsWindowName);
    }
    // Reached even when no message could be sent, so confirming closes this window in either case.
    auto hiding = hideOwnWindow();
    co_await hiding;
}

}  // namespace velora
