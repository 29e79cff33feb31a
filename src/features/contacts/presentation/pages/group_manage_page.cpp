/*
 * Manages a group's mute and ban switches, its administrators and its whitelist. One body widget
 * holds the shared content, and a desktop dialog or a mobile page wraps it. The body draws from
 * watched notifiers: an action only asks a notifier for a change, and the new state redraws the
 * body. New members are chosen in a separate sheet that filters the held member list and closes
 * before its request is answered. Requests can outlive the widgets that started them, so the
 * coroutines check a guard or a weak pointer after awaiting.
 */
#include "features/contacts/presentation/pages/group_manage_page.h"

#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_manage_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "platform/async/liveness.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

namespace {

const QString kCardStyle = QStringLiteral("background:white;border-radius:10px;");

// The service's text, or `fallback` when it gave none.
QString errorText(const GroupActionResult& result, const QString& fallback) {
    // `first` tells whether the action succeeded and `second` is an optional text. An empty text
    // counts as none, so a toast is not left blank.
    return result.second && !result.second->isEmpty() ? *result.second : fallback;
}

// Only the user id is compared, so two copies of a member with different names or roles still
// match.
bool containsUser(const QList<GroupMember>& members, const QString& userID) {
    return std::any_of(members.begin(), members.end(), [&](const GroupMember& m) { return m.userID == userID; });
}

// Ignores case and accepts a hit anywhere in any one of the four fields: "LI" finds the nickname
// "Alice". An empty search accepts everyone.
bool matchesSearch(const GroupMember& member, const QString& search) {
    if (search.isEmpty()) return true;
    const QString needle = search.toLower();
    const std::optional<QString> fields[] = {member.nameCard, member.nickName, member.veloraId, member.remark};
    // Absent fields are skipped; an empty one cannot hold a non-empty text.
    return std::any_of(std::begin(fields), std::end(fields),
                       [&](const std::optional<QString>& f) { return f && f->toLower().contains(needle); });
}

// `indent` is the left margin in pixels. The member lists pass 64, which is a row's margin of 16,
// its avatar of 36 and its spacing of 12, so the line starts under the name.
QFrame* divider(QWidget* parent, int indent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#EEEEEE;margin-left:%1px;").arg(indent));
    return line;
}

// One member: avatar and display name, and the removal mark when given.
QPushButton* memberRow(QWidget* parent, const QString& name, const GroupMember& member, bool removable) {
    auto* row = new QPushButton(parent);
    row->setObjectName(name);
    row->setProperty("userID", member.userID);
    row->setCursor(Qt::PointingHandCursor);
    row->setFlat(true);
    row->setFixedHeight(56);
    row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    auto* avatar = new UserAvatar({.faceUrl = member.faceUrl, .name = member.displayName(), .size = 36,
                                   .onRightClick = nullptr, .userId = std::nullopt, .groupId = std::nullopt},
                                  row);
    // The row is a button with widgets laid over it. They let the mouse through, so a click
    // anywhere on them reaches the row.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(avatar);
    auto* label = DialogParts::plainLabel(row, QStringLiteral("memberName"), QString(),
                                          QStringLiteral("font-size:14px;color:#1A1A1A;"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // With no minimum width and an ignored size hint, a long name cannot force the row to grow
    // wider.
    label->setMinimumWidth(0);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The name is cut to a fixed 260 pixels, measured in the label's own font, and not to the
    // row's actual width.
    label->setText(label->fontMetrics().elidedText(member.displayName(), Qt::ElideRight, 260));
    // The row takes the mouse (the label lets it through): the whole name
    // is the row's tool-tip.
    row->setToolTip(member.displayName());
    layout->addWidget(label, 1);
    if (removable) {
        // The mark has no handler of its own. A click on it is a click on the row, and whoever
        // connects the row decides what that does.
        auto* mark = DialogParts::plainLabel(row, QStringLiteral("memberRemove"), QStringLiteral("⊖"),
                                             QStringLiteral("font-size:18px;color:#FF4757;"));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout->addWidget(mark);
    }
    return row;
}

QPushButton* sectionAddButton(QWidget* parent, const QString& name) {
    auto* add = new QPushButton(QStringLiteral("＋ 添加"), parent);
    add->setObjectName(name);
    add->setCursor(Qt::PointingHandCursor);
    add->setFlat(true);
    add->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#1677FF;font-size:13px;}"));
    return add;
}

// The title starts without text. The two section titles contain a member count, so refresh()
// writes them.
QLabel* sectionTitle(QWidget* parent, const QString& name) {
    return DialogParts::plainLabel(parent, name, QString(), QStringLiteral("font-size:13px;color:#8C8C8C;"));
}

// Rows are found by object name among all descendants of the card, so the name must equal the one
// given to memberRow(). A null card gives an empty list.
QList<QPushButton*> rowsOf(const QWidget* card, const QString& name) {
    return card ? card->findChildren<QPushButton*>(name) : QList<QPushButton*>{};
}

// A spinner over the window that nothing closes but the caller.
class ProgressCard : public WindowCard {
public:
    // Outside clicks and Escape are both switched off, so whoever presents this card must also
    // call finish() on it.
    explicit ProgressCard(QWidget* context)
        : WindowCard(context, Options{.cardWidth = 96,
                                      .dismissible = false,
                                      .escapeCloses = false,
                                      .cardName = QStringLiteral("groupManageProgressCard")}) {
        setObjectName(QStringLiteral("groupManageProgress"));
        auto* col = new QVBoxLayout(card());
        col->setContentsMargins(28, 28, 28, 28);
        col->addWidget(new Spinner(QColor(0x16, 0x77, 0xFF), 36, card()), 0, Qt::AlignCenter);
        setBusy(true);
    }
};

// A free function, so that the coroutine holds only its own copies and weak pointers and needs
// nothing from the sheet, which closes before the answer arrives.
QCoro::Task<> pickMember(QPointer<QWidget> window, QPointer<GroupManageNotifier> manage, GroupMemberPick kind,
                         QString userID) {
    if (!manage) co_return;
    GroupActionResult result;
    if (kind == GroupMemberPick::Admin)
        result = co_await manage->addAdmin(userID);
    else
        result = co_await manage->addWhitelistMember(userID);
    // The change has been requested either way; without a window there is just nowhere left to
    // show the result.
    if (!window) co_return;
    // A failed administrator change shows a fixed text, while a failed whitelist change prefers
    // the text the service gave.
    if (result.first)
        ToastUtils::showCenterToast(window, QStringLiteral("添加成功"));
    else
        ToastUtils::showCenterToast(window, kind == GroupMemberPick::Admin ? QStringLiteral("添加失败，权限不足")
                                                                           : errorText(result, QStringLiteral("添加失败，暂无权限")));
}

}  // namespace

// ---- body ----

GroupManageBody::GroupManageBody(ProviderContainer* container, QString groupID, Layout layout, QWidget* parent)
    : QWidget(parent), container_(container), groupID_(std::move(groupID)), layout_(layout) {
    setObjectName(QStringLiteral("groupManageBody"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The pages are added in the order loading, error, sections. refresh() and page() address them
    // by the indexes 0, 1 and 2, so the order must stay the same.
    pages_ = new QStackedWidget(this);
    outer->addWidget(pages_);
    // On the desktop the loading and error pages get a fixed height of 200. The value -1 means no
    // fixed height, which leaves them to the mobile page's layout.
    const int stateHeight = layout_ == Layout::Desktop ? 200 : -1;

    auto* loading = new QWidget(pages_);
    auto* loadingCol = new QVBoxLayout(loading);
    loadingCol->addWidget(new Spinner(QColor(0x16, 0x77, 0xFF), 28, loading), 0, Qt::AlignCenter);
    if (stateHeight > 0) loading->setFixedHeight(stateHeight);
    pages_->addWidget(loading);

    auto* errorPage = new QWidget(pages_);
    auto* errorCol = new QVBoxLayout(errorPage);
    errorCol->addStretch(1);
    auto* icon = DialogParts::plainLabel(errorPage, QStringLiteral("groupManageErrorIcon"), QStringLiteral("⚠"),
                                         QStringLiteral("font-size:32px;color:#FF4757;"));
    icon->setAlignment(Qt::AlignCenter);
    errorCol->addWidget(icon);
    error_ = DialogParts::plainLabel(errorPage, QStringLiteral("groupManageError"), QString(),
                                     QStringLiteral("font-size:14px;color:#595959;"));
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    errorCol->addWidget(error_);
    retry_ = new QPushButton(QStringLiteral("重试"), errorPage);
    retry_->setObjectName(QStringLiteral("groupManageRetry"));
    retry_->setCursor(Qt::PointingHandCursor);
    errorCol->addWidget(retry_, 0, Qt::AlignCenter);
    errorCol->addStretch(1);
    if (stateHeight > 0) errorPage->setFixedHeight(stateHeight);
    pages_->addWidget(errorPage);

    auto* sections = new QWidget(pages_);
    auto* col = new QVBoxLayout(sections);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(16);
    if (layout_ == Layout::Mobile) {
        auto* header = sectionTitle(sections, QStringLiteral("groupManageMuteHeader"));
        header->setText(QStringLiteral("全员禁言"));
        col->addWidget(header);
    }
    auto* switches = new QWidget(sections);
    switches->setObjectName(QStringLiteral("groupManageSwitches"));
    switches->setAttribute(Qt::WA_StyledBackground);
    switches->setStyleSheet(QStringLiteral("#groupManageSwitches{%1}").arg(kCardStyle));
    auto* switchCol = new QVBoxLayout(switches);
    switchCol->setContentsMargins(16, 4, 16, 4);
    const auto switchRow = [switches, switchCol](QLabel* label, ToggleSwitch* toggle) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, 10, 0, 10);
        row->addWidget(label, 1);
        row->addWidget(toggle);
        switchCol->addLayout(row);
        Q_UNUSED(switches);
    };
    muteLabel_ = DialogParts::plainLabel(switches, QStringLiteral("groupManageMuteLabel"), QString(),
                                         QStringLiteral("font-size:14px;color:#1A1A1A;"));
    mute_ = new ToggleSwitch(switches);
    mute_->setObjectName(QStringLiteral("groupManageMute"));
    switchRow(muteLabel_, mute_);
    // The ban switch exists only in the desktop layout, which is why ban_ is tested wherever it is
    // used later.
    if (layout_ == Layout::Desktop) {
        switchCol->addWidget(divider(switches, 0));
        ban_ = new ToggleSwitch(switches);
        ban_->setObjectName(QStringLiteral("groupManageBan"));
        switchRow(DialogParts::plainLabel(switches, QStringLiteral("groupManageBanLabel"),
                                          QStringLiteral("禁止添加群成员"),
                                          QStringLiteral("font-size:14px;color:#1A1A1A;")),
                  ban_);
    }
    col->addWidget(switches);

    // Builds one titled block and returns its title, add button and card through the reference
    // parameters, so administrators and whitelist share the same structure.
    const auto section = [this, sections, col](const QString& titleName, const QString& addName, const QString& cardName,
                                               QLabel*& title, QPushButton*& add, QWidget*& card) {
        auto* header = new QHBoxLayout;
        title = sectionTitle(sections, titleName);
        header->addWidget(title, 1);
        add = sectionAddButton(sections, addName);
        header->addWidget(add);
        auto* block = new QVBoxLayout;
        block->setSpacing(8);
        block->addLayout(header);
        card = new QWidget(sections);
        card->setObjectName(cardName);
        card->setAttribute(Qt::WA_StyledBackground);
        // The object name in the selector keeps the background and radius on the card itself;
        // without it they would spread to the rows inside.
        card->setStyleSheet(QStringLiteral("#%1{%2}").arg(cardName, kCardStyle));
        // Constructing the layout with the card as parent installs it there, and fillSection()
        // gets it back through card->layout().
        new QVBoxLayout(card);
        card->layout()->setContentsMargins(0, 0, 0, 0);
        card->layout()->setSpacing(0);
        block->addWidget(card);
        col->addLayout(block);
        Q_UNUSED(this);
    };
    section(QStringLiteral("groupManageAdminHeader"), QStringLiteral("groupManageAddAdmin"),
            QStringLiteral("groupManageAdminCard"), adminHeader_, addAdmin_, adminCard_);
    section(QStringLiteral("groupManageWhitelistHeader"), QStringLiteral("groupManageAddWhitelist"),
            QStringLiteral("groupManageWhitelistCard"), whitelistHeader_, addWhitelist_, whitelistCard_);
    col->addStretch(1);
    pages_->addWidget(sections);

    // Both notifiers lead to the same refresh(). Without a container manage_ stays empty,
    // refresh() returns at once and the loading page remains.
    if (container_) {
        manage_ = container_->watch(groupManageProvider, groupID_, this, [this](GroupManageNotifier*) { refresh(); });
        detail_ = container_->watch(groupDetailProvider, groupID_, this, [this](GroupDetailNotifier*) { refresh(); });
    }
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (manage_) manage_->loadData();
    });
    // The switch shows the state: a click asks for the change and puts the
    // state's value back until the answer arrives.
    connect(mute_, &QAbstractButton::clicked, this, [this](bool checked) {
        // The click has already flipped the switch, so this flips it back. With muting off, a
        // click passes `checked` as true, the switch returns to off and turning it on is
        // requested. setChecked() emits no clicked signal, so the handler does not call itself.
        refresh();
        setAllMuted(checked);
    });
    if (ban_)
        connect(ban_, &QAbstractButton::clicked, this, [this](bool) {
            refresh();
            // Only the group id is passed on: the notifier toggles its own value, so the clicked
            // value is not needed.
            if (detail_) detail_->toggleBanAddStrangers(groupID_);
        });
    connect(addAdmin_, &QPushButton::clicked, this,
            [this] { GroupMemberPickerSheet::show(this, groupID_, GroupMemberPick::Admin); });
    connect(addWhitelist_, &QPushButton::clicked, this,
            [this] { GroupMemberPickerSheet::show(this, groupID_, GroupMemberPick::Whitelist); });
    // Draws at once from what the notifiers already hold, before the load below has begun.
    refresh();
    // The load waits for the next turn of the event loop, so its state changes arrive after
    // construction. With `this` as the context, the call is dropped if the body is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        if (manage_) manage_->loadData();
    });
}

QString GroupManageBody::page() const {
    // The names follow the order in which the constructor adds the pages.
    static const char* const names[] = {"loading", "error", "sections"};
    return QString::fromLatin1(names[pages_->currentIndex()]);
}

QList<QPushButton*> GroupManageBody::adminRows() const { return rowsOf(adminCard_, QStringLiteral("groupManageAdminRow")); }
QList<QPushButton*> GroupManageBody::whitelistRows() const {
    return rowsOf(whitelistCard_, QStringLiteral("groupManageWhitelistRow"));
}

// Redraws everything from the current state, with no memory of what was shown before. It can
// therefore run at any time, including from a switch's click handler.
void GroupManageBody::refresh() {
    if (!manage_) return;
    const GroupManageState& state = manage_->state();
    // Loading and errors take over the view only while no administrators are held. A reload with
    // two administrators in the state keeps the sections visible, even if it fails.
    if (state.isLoading && state.admins.isEmpty())
        pages_->setCurrentIndex(0);
    else if (state.error && state.admins.isEmpty()) {
        error_->setText(*state.error);
        pages_->setCurrentIndex(1);
    } else
        pages_->setCurrentIndex(2);

    // The sections are updated even while another page is in front, so they are current when they
    // appear.
    muteLabel_->setText(state.isAllMuted ? QStringLiteral("已开启全员禁言") : QStringLiteral("未开启全员禁言"));
    mute_->setChecked(state.isAllMuted);
    if (ban_ && detail_) ban_->setChecked(detail_->state().isBanAddStrangers);
    adminHeader_->setText(QStringLiteral("管理员 (%1)").arg(state.admins.size()));
    // At kMaxAdmins the button disappears, so no further administrator can be added from here; it
    // returns after a removal.
    addAdmin_->setVisible(state.admins.size() < kMaxAdmins);
    whitelistHeader_->setText(QStringLiteral("白名单成员 (%1)").arg(state.whitelistMembers.size()));
    fillSection(adminCard_, state.admins, QStringLiteral("暂无管理员"), true);
    fillSection(whitelistCard_, state.whitelistMembers, QStringLiteral("暂无白名单成员"), false);
}

void GroupManageBody::fillSection(QWidget* card, const QList<GroupMember>& members, const QString& emptyText,
                                  bool admins) {
    QLayout* layout = card->layout();
    // takeAt() hands over the layout item but not its widget, so each is released separately. The
    // widget goes later, in case it is still handling an event when the refresh runs.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    if (members.isEmpty()) {
        auto* empty = DialogParts::plainLabel(card, QStringLiteral("groupManageEmpty"), emptyText,
                                              QStringLiteral("font-size:14px;color:#9E9E9E;padding:16px;"));
        layout->addWidget(empty);
        return;
    }
    for (qsizetype i = 0; i < members.size(); ++i) {
        // Dividers stand between rows only, so three members get two lines.
        if (i > 0) layout->addWidget(divider(card, 64));
        // The click handler captures this copy, because the state's list may have changed by the
        // time the row is clicked.
        const GroupMember member = members[i];
        auto* row = memberRow(card, admins ? QStringLiteral("groupManageAdminRow") : QStringLiteral("groupManageWhitelistRow"),
                              member, true);
        connect(row, &QPushButton::clicked, this, [this, member, admins] {
            if (admins)
                removeAdmin(member);
            else
                removeWhitelistMember(member);
        });
        layout->addWidget(row);
    }
}

// Sends the request and reports its result. The switch is not touched here; it moves when the
// changed state triggers refresh().
QCoro::Task<> GroupManageBody::setAllMuted(bool value) {
    if (!manage_) co_return;
    const CallGuard guard(this);
    const GroupActionResult result = co_await manage_->setAllMuted(value);
    if (!guard) co_return;
    ToastUtils::showCenterToast(window(), result.first ? QStringLiteral("设置成功")
                                                       : errorText(result, QStringLiteral("设置失败")));
}

// Neither of these two is a coroutine itself: they hand over the member and return the task of
// remove().
QCoro::Task<> GroupManageBody::removeAdmin(GroupMember member) { return remove(std::move(member), true); }
QCoro::Task<> GroupManageBody::removeWhitelistMember(GroupMember member) { return remove(std::move(member), false); }

// Asks for confirmation, sends the removal and reports the result. The row is not removed here; it
// disappears when the notifier's new state redraws the section.
QCoro::Task<> GroupManageBody::remove(GroupMember member, bool admin) {
    const CallGuard guard(this);
    const std::optional<bool> confirmed = co_await DialogUtil::showConfirmDialog(
        this, admin ? QStringLiteral("移除管理员") : QStringLiteral("移除白名单"),
        admin ? QStringLiteral("确定要将 ") + member.displayName() + QStringLiteral(" 设为普通成员吗？")
              : QStringLiteral("确定要将 ") + member.displayName() + QStringLiteral(" 移出白名单吗？"),
        QStringLiteral("移除"), true);
    // A dialog that ends without an answer yields no value and counts as a refusal. The guard
    // comes first in the test because manage_ belongs to the body, which may be gone by now.
    if (!guard || !confirmed.value_or(false) || !manage_) co_return;
    // Only the mobile layout covers the window during the request. The pointer is weak because the
    // card can be destroyed along with its window.
    QPointer<ProgressCard> progress;
    if (layout_ == Layout::Mobile) {
        progress = new ProgressCard(this);
        progress->present();
    }
    GroupActionResult result;
    if (admin)
        result = co_await manage_->removeAdmin(member.userID);
    else
        result = co_await manage_->removeWhitelistMember(member.userID);
    // The card is closed before the guard is checked; otherwise it would stay open when the body
    // was destroyed during the request.
    if (progress) progress->finish(false);
    if (!guard) co_return;
    QString text = QStringLiteral("移除成功");
    // A failed administrator removal shows a fixed text, while the whitelist prefers the text from
    // the service.
    if (!result.first)
        text = admin ? QStringLiteral("移除失败，权限不足") : errorText(result, QStringLiteral("移除失败"));
    ToastUtils::showCenterToast(window(), text);
}

// ---- picker ----

GroupMemberPickerSheet::GroupMemberPickerSheet(QWidget* context, ProviderContainer* container, QString groupID,
                                               GroupMemberPick kind)
    : WindowCard(context, Options{.cardName = QStringLiteral("groupMemberPickerCard"),
                                  .bottomSheetFraction = kStartFraction}),
      container_(container),
      groupID_(std::move(groupID)),
      kind_(kind) {
    setObjectName(QStringLiteral("groupMemberPicker"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(0, 6, 0, 0);
    col->setSpacing(0);
    handle_ = new QWidget(card());
    handle_->setObjectName(QStringLiteral("groupMemberPickerHandle"));
    handle_->setFixedHeight(16);
    handle_->setCursor(Qt::SizeVerCursor);
    auto* grip = new QFrame(handle_);
    grip->setFixedSize(40, 4);
    grip->setStyleSheet(QStringLiteral("background:#D9D9D9;border-radius:2px;"));
    auto* gripRow = new QHBoxLayout(handle_);
    gripRow->setContentsMargins(0, 0, 0, 0);
    gripRow->addWidget(grip, 0, Qt::AlignCenter);
    // The handle's mouse events go to eventFilter(), which turns a drag into a new sheet height.
    handle_->installEventFilter(this);
    col->addWidget(handle_);

    auto* close = DialogParts::closeButton(card());
    auto* title = DialogParts::titleRow(card(),
                                        kind_ == GroupMemberPick::Admin ? QStringLiteral("选择管理员")
                                                                        : QStringLiteral("选择白名单成员"),
                                        close);
    title->setContentsMargins(16, 4, 16, 8);
    col->addLayout(title);
    col->addWidget(divider(card(), 0));

    search_ = new QLineEdit(card());
    search_->setObjectName(QStringLiteral("groupMemberPickerSearch"));
    search_->setPlaceholderText(QStringLiteral("搜索成员"));
    search_->setStyleSheet(QStringLiteral("QLineEdit{border:none;border-radius:8px;background:#F5F5F5;padding:8px;"
                                          "font-size:14px;}"));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 10, 16, 10);
    searchRow->addWidget(search_);
    col->addLayout(searchRow);

    // The order loading, empty, list is what refresh() and page() rely on when they use the
    // indexes 0, 1 and 2.
    pages_ = new QStackedWidget(card());
    auto* loading = new QWidget(pages_);
    (new QVBoxLayout(loading))->addWidget(new Spinner(QColor(0x16, 0x77, 0xFF), 28, loading), 0, Qt::AlignCenter);
    pages_->addWidget(loading);
    auto* empty = DialogParts::plainLabel(pages_, QStringLiteral("groupMemberPickerEmpty"),
                                          QStringLiteral("暂无可设置的成员"),
                                          QStringLiteral("font-size:14px;color:#9E9E9E;"));
    empty->setAlignment(Qt::AlignCenter);
    pages_->addWidget(empty);
    auto* scroll = new QScrollArea(pages_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:white;}"));
    listHost_ = new QWidget(scroll);
    list_ = new QVBoxLayout(listHost_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    scroll->setWidget(listHost_);
    pages_->addWidget(scroll);
    col->addWidget(pages_, 1);

    connect(close, &QPushButton::clicked, this, [this] { finish(false); });
    // Typing filters the members already held by the provider again, through the same path as a
    // state change.
    connect(search_, &QLineEdit::textChanged, this, &GroupMemberPickerSheet::refresh);
    // Both states shape the list: one supplies the members, and the other says who is muted or
    // whitelisted and so left out.
    if (container_) {
        container_->watch(groupMembersProvider, groupID_, this, [this](GroupMembersNotifier*) { refresh(); });
        container_->watch(groupManageProvider, groupID_, this, [this](GroupManageNotifier*) { refresh(); });
    }
    refresh();
}

// The result depends on the arguments alone and keeps the order of `members`. From an owner, an
// administrator, a muted member and a plain one, only the plain one is left, provided it matches
// the search.
QList<GroupMember> GroupMemberPickerSheet::candidates(GroupMemberPick, const QList<GroupMember>& members,
                                                      const GroupManageState& manage, const QString& search) {
    QList<GroupMember> out;
    for (const GroupMember& m : members) {
        // Neither picker offers the owner, an administrator, a whitelisted
        // member (by role or by the held list) or a muted member.
        if (m.role == GroupRoleType::owner || m.role == GroupRoleType::admin || m.role == GroupRoleType::white) continue;
        if (containsUser(manage.mutedMembers, m.userID) || containsUser(manage.whitelistMembers, m.userID)) continue;
        if (matchesSearch(m, search)) out.append(m);
    }
    return out;
}

QString GroupMemberPickerSheet::page() const {
    // The names follow the order in which the pages were added to the stack.
    static const char* const names[] = {"loading", "empty", "list"};
    return QString::fromLatin1(names[pages_->currentIndex()]);
}

QList<QPushButton*> GroupMemberPickerSheet::rows() const {
    return listHost_->findChildren<QPushButton*>(QStringLiteral("groupMemberPickerRow"));
}

void GroupMemberPickerSheet::refresh() {
    if (!container_) return;
    const GroupMembersState& members = container_->read(groupMembersProvider, groupID_)->state();
    // During a load the rows are left as they are behind the loading page, and they are rebuilt by
    // the refresh that follows it.
    if (members.isLoading) {
        pages_->setCurrentIndex(0);
        return;
    }
    const QList<GroupMember> offered = candidates(kind_, members.members,
                                                  container_->read(groupManageProvider, groupID_)->state(),
                                                  search_->text());
    // This also takes out the stretch from the last run, whose item has no widget and is just
    // deleted.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    for (qsizetype i = 0; i < offered.size(); ++i) {
        if (i > 0) list_->addWidget(divider(listHost_, 64));
        auto* row = memberRow(listHost_, QStringLiteral("groupMemberPickerRow"), offered[i], false);
        // The user id is captured by value, because `offered` is gone when this function returns.
        connect(row, &QPushButton::clicked, this, [this, userID = offered[i].userID] { pick(userID); });
        list_->addWidget(row);
    }
    // The stretch takes up the spare height, so a short list stays at the top and its rows are not
    // spread out.
    list_->addStretch(1);
    // The empty page also appears when there are members but the search matches none of them.
    pages_->setCurrentIndex(offered.isEmpty() ? 1 : 2);
}

QCoro::Task<> GroupMemberPickerSheet::pick(QString userID) {
    // Everything the request needs is collected before finish(), as the sheet's members must not
    // be relied on afterwards. The parent window is the one that stays to show the toast.
    QPointer<QWidget> window = parentWidget();
    QPointer<GroupManageNotifier> manage = container_ ? container_->read(groupManageProvider, groupID_) : nullptr;
    const GroupMemberPick kind = kind_;
    finish(true);
    // The sheet is gone by the answer; the toast goes to its window.
    return pickMember(window, manage, kind, userID);
}

void GroupMemberPickerSheet::dragTo(double fraction) {
    // However far the handle is dragged, the sheet stays between the two limits.
    setSheetFraction(std::clamp(fraction, kMinFraction, kMaxFraction));
}

bool GroupMemberPickerSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == handle_) {
        // The cast result is used only in the mouse cases below; other event types leave the
        // switch without touching it.
        auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // The start position and start fraction are kept together, and each move is computed
            // from them, so rounding does not add up during a drag. Global coordinates are needed
            // because the handle moves along with the sheet.
            dragStartY_ = int(mouse->globalPosition().y());
            dragStartFraction_ = sheetFraction();
            return true;
        case QEvent::MouseMove:
            // A negative start means that no drag is running, and the height is tested because it
            // is the divisor. Dragging up enlarges the sheet: from 600 to 500 at a height of 1000
            // adds 0.1 to the starting fraction.
            if (dragStartY_ >= 0 && height() > 0)
                dragTo(dragStartFraction_ + double(dragStartY_ - mouse->globalPosition().y()) / height());
            return true;
        case QEvent::MouseButtonRelease:
            // Ends the drag, so that later moves without a press change nothing.
            dragStartY_ = -1;
            return true;
        default: break;
        }
    }
    return WindowCard::eventFilter(watched, event);
}

GroupMemberPickerSheet* GroupMemberPickerSheet::show(QWidget* context, QString groupID, GroupMemberPick kind) {
    // Without a context there is no window to cover, so nothing is created and callers get null.
    if (!context) return nullptr;
    // The container is looked up from the context widget, so the context must sit where
    // ProviderContainer::of() can find the one that holds this group.
    auto* sheet = new GroupMemberPickerSheet(context, ProviderContainer::of(context), std::move(groupID), kind);
    sheet->present();
    return sheet;
}

// ---- layouts ----

DesktopGroupManagePage::DesktopGroupManagePage(QWidget* context, QString groupID)
    : WindowCard(context, Options{.cardWidth = 420,
                                  .maxHeightFraction = 0.8,
                                  .cardName = QStringLiteral("groupManageCard")}) {
    setObjectName(QStringLiteral("desktopGroupManagePage"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(0);
    auto* close = DialogParts::closeButton(card());
    auto* title = DialogParts::titleRow(card(), QStringLiteral("群管理"), close);
    title->setContentsMargins(20, 0, 16, 12);
    col->addLayout(title);
    col->addWidget(divider(card(), 0));
    auto* scroll = new QScrollArea(card());
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:#F5F5F5;}"));
    body_ = new GroupManageBody(ProviderContainer::of(context), std::move(groupID), GroupManageBody::Layout::Desktop,
                                scroll);
    body_->setStyleSheet(QStringLiteral("#groupManageBody{background:#F5F5F5;}"));
    // A plain QWidget subclass paints a stylesheet background only with this attribute set.
    body_->setAttribute(Qt::WA_StyledBackground);
    scroll->setWidget(body_);
    col->addWidget(scroll, 1);
    connect(close, &QPushButton::clicked, this, [this] { finish(false); });
    // The dialog grows with its content up to its limit.
    scroll->setMinimumHeight(200);
    // The height is measured one event loop turn later, when the card has been set up. It is the
    // content plus 24, but at most 80 percent of the parent's height less 60. In a parent 1000
    // high, content of 500 gives 524 and content of 900 gives 740. The card is then placed again
    // to suit the new height.
    QTimer::singleShot(0, this, [this, scroll] {
        scroll->setMinimumHeight(
            std::min(body_->sizeHint().height() + 24, int(parentWidget()->height() * 0.8) - 60));
        placeCard();
    });
}

DesktopGroupManagePage* DesktopGroupManagePage::show(QWidget* context, QString groupID) {
    // As with the picker, a null context creates nothing and returns null.
    if (!context) return nullptr;
    auto* page = new DesktopGroupManagePage(context, std::move(groupID));
    page->present();
    return page;
}

MobileGroupManagePage::MobileGroupManagePage(ProviderContainer* container, QString groupID, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("mobileGroupManagePage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#mobileGroupManagePage{background:#F5F5F5;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    QPushButton* back = nullptr;
    auto* bar = DialogParts::appBar(this, QStringLiteral("群管理"), QStringLiteral("groupManageBack"),
                                    QStringLiteral("groupManageTitle"), &back);
    col->addWidget(bar);
    // The page does not close itself but leaves that to the router; outside a router the button
    // has no effect.
    connect(back, &QPushButton::clicked, this, [this] {
        if (Router* router = Router::of(this)) router->pop();
    });
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The container comes from the caller here, while the desktop dialog looks it up from its
    // context. The mobile variant of the body adds the mute heading and covers the window during
    // removals.
    body_ = new GroupManageBody(container, std::move(groupID), GroupManageBody::Layout::Mobile, scroll);
    scroll->setWidget(body_);
    col->addWidget(scroll, 1);
}

}  // namespace velora
