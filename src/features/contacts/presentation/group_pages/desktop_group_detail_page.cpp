/*
 * Shows one group as a column of cards and lets the user act on it. Nothing is updated in place: a
 * change in the group or member provider asks redraw_ for a redraw, and rebuild() then drops the
 * old body and builds a new one from the current state. Clicks go the other way, into coroutines
 * that wait for a provider, GroupManager or a dialog and then show a toast, reload or leave the
 * page. editingName_, savingName_ and nameEdit_ carry a name edit across those redraws. The quit
 * dialog only collects the user's choice and emits a signal; quitGroup() does the work and closes
 * it.
 */
#include "features/contacts/presentation/group_pages/desktop_group_detail_page.h"

#include "shared/services/chat_page_neighbours.h"
#include "im/im_managers/group_manager.h"
#include "features/contacts/presentation/group_pages/desktop_group_members_page.h"
#include "features/contacts/presentation/group_pages/group_detail_parts.h"
#include "features/contacts/presentation/pages/group_manage_page.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/contacts/presentation/widgets/group_notification_views.h"
#include "features/contacts/presentation/widgets/select_friends_bottom_sheet.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/media/upload_limit_config.h"
#include "shared/utils/file_picker.h"
#include "shared/utils/temp_dir.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace velora {

namespace {

const QString kTitleStyle = QStringLiteral("font-size:14px;color:#1A1A1A;background:transparent;");
const QString kValueStyle = QStringLiteral("font-size:13px;color:#999;background:transparent;");
constexpr int kAvatarSide = 1024;
constexpr int kAvatarQuality = 85;

// An error that is present but empty counts as no error text, so a toast is not left blank.
QString errorOr(const std::optional<QString>& error, const QString& fallback) {
    return error && !error->isEmpty() ? *error : fallback;
}

// The chosen picture at most 1024 × 1024, as JPEG in a private temporary
// file; empty when it cannot be read or written.
QString scaledAvatarCopy(const QString& path) {
    // The whole picture is decoded and scaled right here, without a wait, so the caller is held up
    // until the copy is written.
    QImageReader reader(path);
    // Has to be set before read(): it turns the pixels the way the file's orientation tag says.
    // Without it a photo taken with the camera held sideways would lie on its side in the copy.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Only shrinks, and keeps the proportions: 3000 × 1500 becomes 1024 × 512, while 800 × 600
    // stays as it is.
    if (image.width() > kAvatarSide || image.height() > kAvatarSide)
        image = image.scaled(kAvatarSide, kAvatarSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The copy has to outlive this function, which returns only its path. The caller owns the file
    // from then on and must delete it.
    std::unique_ptr<QFile> file = TempDir::createFile(QStringLiteral("group_avatar"), QStringLiteral(".jpg"));
    if (!file) return {};
    const QString out = file->fileName();
    // JPEG has no alpha channel, so the pixels are turned into plain 24-bit RGB first. The quality
    // is on Qt's scale of 0 to 100.
    if (!image.convertToFormat(QImage::Format_RGB888).save(file.get(), "JPEG", kAvatarQuality)) {
        // A failed save may leave part of a picture behind, and the caller, who gets an empty
        // path, could not delete it.
        file->remove();
        return {};
    }
    // Closing writes out what is still buffered, so whoever opens the path next finds the complete
    // picture.
    file->close();
    return out;
}

}  // namespace

// A null container is allowed: the page then draws from a default GroupDetailState, watches
// nothing and loads nothing.
DesktopGroupDetailPage::DesktopGroupDetailPage(ProviderContainer* container, QString groupID, QWidget* parent)
    : QWidget(parent), container_(container), groupID_(std::move(groupID)) {
    setObjectName(QStringLiteral("groupDetailPage"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The
    // selector below goes by object name, which keeps the colour off the child widgets, so name
    // and selector must change together.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#groupDetailPage{background:#F5F6F7;}"));
    bodyLayout_ = new QVBoxLayout(this);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    // The callbacks only ask for a redraw. Several changes in a row thus end in few rebuilds, and
    // no body is deleted while a provider is still reporting its change.
    if (container_) {
        container_->watch(groupDetailProvider, groupID_, this, [this](GroupDetailNotifier*) { redraw_.request(); });
        container_->watch(groupMembersProvider, groupID_, this, [this](GroupMembersNotifier*) { redraw_.request(); });
    }
    // Virtual calls made during construction reach this class's own versions, so a subclass's
    // hooks take part only from the next redraw on.
    rebuild();
    // Loading starts once the event loop runs, after construction has ended. With this page as the
    // timer's context, nothing runs if the page is gone by then; the container may have gone on
    // its own, hence the second check. Neither load is awaited, as the watches above report what
    // they change.
    QTimer::singleShot(0, this, [this] {
        if (!container_) return;
        container_->read(groupDetailProvider, groupID_)->loadGroupInfo(groupID_);
        container_->read(groupMembersProvider, groupID_)->loadMembers(groupID_);
    });
}

// Reads the provider's state on each call, so click handlers can ask again instead of relying on
// the role that was drawn. False without a container.
bool DesktopGroupDetailPage::isManager() const {
    return container_ && isGroupManager(container_->read(groupMembersProvider, groupID_)->state().myMemberInfo);
}

// Presses arrive here only where no child widget accepts them. While a save is running the field
// stays open, because saveGroupName() decides from the answer whether editing ends.
void DesktopGroupDetailPage::mousePressEvent(QMouseEvent* event) {
    // A click outside the name field ends editing without saving.
    if (editingName_ && !savingName_) endEditingGroupName();
    QWidget::mousePressEvent(event);
}

// After this call pointers to widgets of the old body must not be used. Handlers of widgets inside
// the body need the default argument; in this class only redraw_ passes false.
void DesktopGroupDetailPage::rebuild(bool oldBodyMayBeInUse) {
    // An open name field keeps its text and focus across the redraw.
    const QString typed = nameEdit_ ? nameEdit_->text() : QString();
    const bool hadFocus = nameEdit_ && nameEdit_->hasFocus();
    // The field belongs to the old body, so the pointer is dropped before that body goes. Only
    // buildNameRow() sets it again, which makes a non-null nameEdit_ mean that a field is on the
    // page.
    nameEdit_ = nullptr;
    if (body_ && oldBodyMayBeInUse) {
        // Out of the page at once; deleted later, as a click inside it may
        // have started this redraw.
        body_->hide();
        // A widget without a parent is a window of its own, which is why it is hidden first.
        // Losing the parent also takes it out of bodyLayout_, so the new body does not share the
        // space with it.
        body_->setParent(nullptr);
        body_->deleteLater();
    } else {
        delete body_;  // a scheduled redraw runs from the event loop, outside any of its handlers
    }
    body_ = nullptr;
    // A copy, not a reference: the group handed to buildContent() stays the same while the widgets
    // are built.
    const GroupDetailState state =
        container_ ? container_->read(groupDetailProvider, groupID_)->state() : GroupDetailState{};
    auto* holder = new QWidget(this);
    // The order of the tests matters. Loading hides even a group that is already there; an error
    // takes the page only while there is no group, so with a group present the content stays up;
    // no group and no error means the group is missing.
    if (state.isLoading) {
        bodyKind_ = QStringLiteral("loading");
        auto* l = new QVBoxLayout(holder);
        l->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, holder), 0, Qt::AlignCenter);
        body_ = holder;
    } else if (state.error && !state.group) {
        bodyKind_ = QStringLiteral("error");
        holder->setObjectName(QStringLiteral("groupDetailError"));
        auto* l = new QVBoxLayout(holder);
        l->addStretch();
        l->addWidget(DialogParts::plainLabel(holder, QString(), QStringLiteral("⊗"),
                                             QStringLiteral("font-size:40px;color:#CCCCCC;")),
                     0, Qt::AlignCenter);
        l->addWidget(DialogParts::plainLabel(holder, QStringLiteral("groupDetailErrorText"), *state.error,
                                             QStringLiteral("font-size:14px;color:#666;")),
                     0, Qt::AlignCenter);
        auto* retry = new QPushButton(QStringLiteral("重试"), holder);
        retry->setObjectName(QStringLiteral("groupDetailRetry"));
        connect(retry, &QPushButton::clicked, this, [this] {
            if (container_) container_->read(groupDetailProvider, groupID_)->loadGroupInfo(groupID_);
        });
        l->addWidget(retry, 0, Qt::AlignCenter);
        l->addStretch();
        body_ = holder;
    } else if (!state.group) {
        bodyKind_ = QStringLiteral("missing");
        auto* l = new QVBoxLayout(holder);
        l->addWidget(DialogParts::plainLabel(holder, QStringLiteral("groupDetailMissing"), QStringLiteral("群组不存在"),
                                             QStringLiteral("font-size:14px;color:#999;")),
                     0, Qt::AlignCenter);
        body_ = holder;
    } else {
        // The content brings its own scroll area as the body, so the empty holder would otherwise
        // stay behind as a stray child of the page.
        delete holder;
        bodyKind_ = QStringLiteral("content");
        body_ = buildContent(*state.group);
    }
    bodyLayout_->addWidget(body_);
    if (nameEdit_ && editingName_) {
        // buildNameRow() has filled in the stored name, and the user's text replaces it here.
        // Empty text counts only if the field had focus: a user who has just wiped the name keeps
        // an empty field, while a field opened for the first time (no text, no focus) keeps the
        // stored name.
        if (!typed.isEmpty() || hadFocus) nameEdit_->setText(typed);
        if (hadFocus) nameEdit_->setFocus();
    }
    // Comes last, so that an override finds the new body in the layout and the name field
    // restored.
    rebuilt();
}

// Needs a live container_, which is used here without a check. The handlers connected below
// capture no group data but read the state when clicked, so they do not act on what was current at
// drawing time.
QWidget* DesktopGroupDetailPage::buildContent(const Group& group) {
    const GroupDetailState& state = container_->read(groupDetailProvider, groupID_)->state();
    const bool manager = isManager();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("groupDetailScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made where it stays, so that nothing is styled twice.
    auto* column = new QWidget(scroll->viewport());
    column->setObjectName(QStringLiteral("groupDetailColumn"));
    column->setStyleSheet(QStringLiteral("#groupDetailColumn{background:#F5F6F7;}"));
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(12, 12, 12, 16);
    col->setSpacing(12);

    // Membership decides the layout: members get the grid, their own settings, the switches and
    // the action card, others only the info card and what buildNonMember() returns.
    if (state.isMember) {
        QVBoxLayout* l = nullptr;
        QWidget* members = GroupDetailParts::card(column, QStringLiteral("groupMembersCard"), &l);
        l->setContentsMargins(12, 12, 12, 4);
        // The first callback is the invite entry, the second the remove entry, which opens the
        // members page in remove mode. The button below opens the same page without that mode.
        l->addWidget(GroupDetailParts::memberGrid(
            members, memberGridCells(state.members, manager), [this] { showSelectFriendsBottomSheet(); },
            [this] { openMembersPage(true); }));
        auto* more = new QPushButton(QStringLiteral("更多群成员  ›"), members);
        more->setObjectName(QStringLiteral("groupMoreMembers"));
        more->setCursor(Qt::PointingHandCursor);
        more->setFixedHeight(36);
        more->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;font-size:13px;color:#999;}"));
        connect(more, &QPushButton::clicked, this, [this] { openMembersPage(false); });
        l->addWidget(more, 0, Qt::AlignHCenter);
        col->addWidget(members);
    }
    col->addWidget(buildInfoCard(column, group, manager));
    if (state.isMember) {
        QVBoxLayout* l = nullptr;
        QWidget* mine = GroupDetailParts::card(column, QStringLiteral("groupMySettingsCard"), &l);
        // No divider follows the hook, so rows added by an override have to bring their own.
        addLeadingSettingsRows(mine, l);
        auto* card = new QPushButton(mine);
        card->setObjectName(QStringLiteral("groupMyNameCard"));
        card->setFixedHeight(48);
        card->setCursor(Qt::PointingHandCursor);
        card->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
        auto* cl = new QHBoxLayout(card);
        cl->setContentsMargins(4, 0, 4, 0);
        cl->addWidget(DialogParts::plainLabel(card, QString(), QStringLiteral("我的群昵称"), kTitleStyle));
        cl->addStretch();
        const QString nameCard = state.myNameCard.value_or(QString());
        QLabel* value = DialogParts::plainLabel(card, QStringLiteral("groupMyNameCardValue"), QString(), kValueStyle);
        // The text is cut to 160 pixels with an ellipsis, so a long name card cannot push the
        // title out of the row. An unset and an empty name card look the same.
        value->setText(value->fontMetrics().elidedText(nameCard.isEmpty() ? QStringLiteral("未设置") : nameCard,
                                                       Qt::ElideRight, 160));
        cl->addWidget(value);
        cl->addWidget(DialogParts::plainLabel(card, QString(), QStringLiteral("✎"), kValueStyle));
        connect(card, &QPushButton::clicked, this, [this] { GroupDetailFlows::editMyNameCard(this, groupID_); });
        l->addWidget(card);
        l->addWidget(GroupDetailParts::divider(mine));
        QPushButton* history =
            GroupDetailParts::arrowRow(mine, QStringLiteral("groupChatHistory"), QStringLiteral("查看聊天记录"));
        connect(history, &QPushButton::clicked, this, [this] { openChatHistory(); });
        l->addWidget(history);
        l->addWidget(GroupDetailParts::divider(mine));
        auto* clear = new QPushButton(QStringLiteral("清除聊天记录"), mine);
        clear->setObjectName(QStringLiteral("groupClearHistory"));
        clear->setFixedHeight(48);
        clear->setCursor(Qt::PointingHandCursor);
        clear->setStyleSheet(QStringLiteral(
            "QPushButton{border:none;background:transparent;text-align:left;padding:0 4px;font-size:14px;color:#1A1A1A;}"));
        connect(clear, &QPushButton::clicked, this, [this] { GroupDetailFlows::clearChatHistory(this, groupID_); });
        l->addWidget(clear);
        col->addWidget(mine);

        // card() points l at the new card's layout, so the rows of the previous card must all be
        // added before this line.
        QWidget* switches = GroupDetailParts::card(column, QStringLiteral("groupSwitchesCard"), &l);
        l->addWidget(GroupDetailParts::switchRow(switches, QStringLiteral("groupMute"), QStringLiteral("消息免打扰"),
                                                 state.isMuted, [this] {
                                                     if (container_)
                                                         container_->read(groupDetailProvider, groupID_)
                                                             ->toggleMute(groupID_);
                                                 }));
        l->addWidget(GroupDetailParts::divider(switches));
        l->addWidget(GroupDetailParts::switchRow(switches, QStringLiteral("groupPin"), QStringLiteral("置顶会话"),
                                                 state.isPinned, [this] {
                                                     if (container_)
                                                         container_->read(groupDetailProvider, groupID_)
                                                             ->togglePin(groupID_);
                                                 }));
        // The hook comes after the last switch without a divider between, so an override starts
        // with one of its own.
        addExtraSwitches(switches, l);
        col->addWidget(switches);
        col->addWidget(buildActionCard(column, group));
    } else {
        col->addWidget(buildNonMember(column));
    }
    // Takes up the spare height, so that a short column keeps its cards at the top instead of
    // spreading them out.
    col->addStretch();
    scroll->setWidget(column);
    return scroll;
}

// Each row before the notice section is followed by a divider, the manager's row included, so
// addNoticeSection() can start with its content straight away.
QWidget* DesktopGroupDetailPage::buildInfoCard(QWidget* parent, const Group& group, bool manager) {
    QVBoxLayout* l = nullptr;
    QWidget* info = GroupDetailParts::card(parent, QStringLiteral("groupInfoCard"), &l);

    auto* avatarRow = new QPushButton(info);
    avatarRow->setObjectName(QStringLiteral("groupAvatarRow"));
    avatarRow->setFixedHeight(64);
    avatarRow->setCursor(manager ? Qt::PointingHandCursor : Qt::ArrowCursor);
    avatarRow->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    auto* al = new QHBoxLayout(avatarRow);
    al->setContentsMargins(4, 0, 4, 0);
    al->addWidget(DialogParts::plainLabel(avatarRow, QString(), QStringLiteral("群头像"), kTitleStyle));
    al->addStretch();
    UserAvatar::Params avatar;
    avatar.faceUrl = group.faceUrl;
    avatar.name = group.displayName();
    avatar.size = 48;
    avatar.radius = 12;
    auto* face = new UserAvatar(avatar, avatarRow);
    // The picture lies on top of the button; without this a click on it could end at the picture
    // instead of opening the file picker.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    al->addWidget(face);
    al->addWidget(DialogParts::plainLabel(avatarRow, QString(), QStringLiteral("›"),
                                          QStringLiteral("font-size:18px;color:#BBBBBB;background:transparent;")));
    // The role is asked again at the click, as it may have changed since the row was drawn. The
    // cursor shape above is only a hint.
    connect(avatarRow, &QPushButton::clicked, this, [this] {
        if (isManager()) changeGroupAvatar();
    });
    l->addWidget(avatarRow);
    l->addWidget(GroupDetailParts::divider(info));
    l->addWidget(buildNameRow(info, group, manager));
    l->addWidget(GroupDetailParts::divider(info));

    auto* idRow = new QWidget(info);
    idRow->setFixedHeight(48);
    auto* il = new QHBoxLayout(idRow);
    il->setContentsMargins(4, 0, 4, 0);
    il->addWidget(DialogParts::plainLabel(idRow, QString(), QStringLiteral("群聊ID"), kTitleStyle));
    il->addStretch();
    QLabel* id = DialogParts::plainLabel(idRow, QStringLiteral("groupIdValue"), group.groupID, kValueStyle);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    il->addWidget(id);
    l->addWidget(idRow);
    l->addWidget(GroupDetailParts::divider(info));

    if (manager) {
        QPushButton* manage =
            GroupDetailParts::arrowRow(info, QStringLiteral("groupManageRow"), QStringLiteral("群管理"));
        connect(manage, &QPushButton::clicked, this, [this] { openManagePage(); });
        l->addWidget(manage);
        l->addWidget(GroupDetailParts::divider(info));
    }
    addNoticeSection(info, l, group, manager);
    return info;
}

QWidget* DesktopGroupDetailPage::buildNonMember(QWidget* parent) {
    auto* join = new QPushButton(QStringLiteral("＋ 加入群组"), parent);
    join->setObjectName(QStringLiteral("groupJoin"));
    join->setFixedHeight(44);
    join->setCursor(Qt::PointingHandCursor);
    join->setStyleSheet(
        QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;color:white;font-size:15px;}"));
    connect(join, &QPushButton::clicked, this, [this] { ToastUtils::showCenterToast(this, QStringLiteral("功能开发中")); });
    return join;
}

// Group and role are passed for overrides. This version needs neither, because
// openNotificationDialog() reads both when the row is clicked.
void DesktopGroupDetailPage::addNoticeSection(QWidget* card, QVBoxLayout* layout, const Group&, bool) {
    QPushButton* notice = GroupDetailParts::arrowRow(card, QStringLiteral("groupNoticeRow"), QStringLiteral("群公告"));
    connect(notice, &QPushButton::clicked, this, [this] { openNotificationDialog(); });
    layout->addWidget(notice);
}

void DesktopGroupDetailPage::openManagePage() { DesktopGroupManagePage::show(this, groupID_); }

bool DesktopGroupDetailPage::isMember() const {
    return container_ && container_->read(groupDetailProvider, groupID_)->state().isMember;
}

// Builds one of two rows, depending on editingName_: the input field, or the name as a label that
// managers can click. Since the flag outlives the body, a redraw in the middle of an edit gives a
// field again.
QWidget* DesktopGroupDetailPage::buildNameRow(QWidget* parent, const Group& group, bool manager) {
    auto* row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("groupNameRow"));
    row->setFixedHeight(48);
    row->setCursor(manager ? Qt::PointingHandCursor : Qt::ArrowCursor);
    row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(4, 0, 4, 0);
    l->addWidget(DialogParts::plainLabel(row, QString(), QStringLiteral("群名称"), kTitleStyle));
    l->addStretch();
    // This form returns before the clicked handler is connected, so a click on the row beside the
    // field does not start the edit afresh.
    if (editingName_) {
        nameEdit_ = GroupDetailParts::groupNameEdit(row);
        nameEdit_->setText(group.groupName);
        connect(nameEdit_, &QLineEdit::returnPressed, this, [this] { saveGroupName(); });
        l->addWidget(nameEdit_, 1);
        return row;
    }
    l->addWidget(DialogParts::plainLabel(row, QStringLiteral("groupNameValue"),
                                         group.groupName.isEmpty() ? QStringLiteral("未设置") : group.groupName,
                                         kValueStyle));
    if (manager) l->addWidget(DialogParts::plainLabel(row, QString(), QStringLiteral("✎"), kValueStyle));
    connect(row, &QPushButton::clicked, this, [this] {
        if (isManager()) startEditingGroupName();
    });
    return row;
}

// The owner gets no quit entry, only handing over or disbanding the group; any other role can only
// quit.
QWidget* DesktopGroupDetailPage::buildActionCard(QWidget* parent, const Group& group) {
    QVBoxLayout* l = nullptr;
    QWidget* actions = GroupDetailParts::card(parent, QStringLiteral("groupActionCard"), &l);
    if (group.role == GroupRoleType::owner) {
        QPushButton* transfer = GroupDetailParts::actionRow(actions, QStringLiteral("groupTransfer"),
                                                            QStringLiteral("转让群聊"));
        connect(transfer, &QPushButton::clicked, this, [this] { GroupDetailFlows::transferGroup(this, groupID_); });
        l->addWidget(transfer);
        l->addWidget(GroupDetailParts::divider(actions));
        QPushButton* disband =
            GroupDetailParts::actionRow(actions, QStringLiteral("groupDisband"), QStringLiteral("解散群聊"));
        connect(disband, &QPushButton::clicked, this, [this] { disbandGroup(); });
        l->addWidget(disband);
    } else {
        QPushButton* quit = GroupDetailParts::actionRow(actions, QStringLiteral("groupQuit"), QStringLiteral("退出群聊"));
        connect(quit, &QPushButton::clicked, this, [this] { confirmQuitGroup(); });
        l->addWidget(quit);
    }
    return actions;
}

// Waits for fresh group data before the members page opens. The outcome of the load is not looked
// at, so the page opens after a failed one too.
QCoro::Task<> DesktopGroupDetailPage::openMembersPage(bool showRemoveMode) {
    if (!container_) co_return;
    // At a co_await control returns to the event loop, and the page may be destroyed before the
    // coroutine goes on. The guard is therefore made before the first wait and asked after it,
    // before any member, container_ included, is touched. The coroutines below follow the same
    // rule.
    const CallGuard guard(this);
    co_await container_->read(groupDetailProvider, groupID_)->loadGroupInfo(groupID_);
    if (!guard.ok()) co_return;
    DesktopGroupMembersPage::show(this, groupID_, showRemoveMode);
}

// Runs in four steps: fetch the member IDs, let the user choose, invite, reload. The IDs come from
// GroupManager rather than from the state that the grid is drawn from.
QCoro::Task<> DesktopGroupDetailPage::showSelectFriendsBottomSheet() {
    const CallGuard guard(this);
    const QStringList memberIDs = co_await GroupManager::getAllUserIDs(groupID_);
    if (!guard.ok()) co_return;
    const std::optional<QList<Contact>> chosen = co_await SelectFriendsBottomSheet::show(this, memberIDs, groupID_);
    // A closed sheet and an empty choice both end here without a toast.
    if (!guard.ok() || !chosen || chosen->isEmpty()) co_return;
    QStringList ids;
    for (const Contact& c : *chosen) ids.append(c.userID);
    const GroupActionResult result = co_await GroupManager::inviteFriendsToGroup(groupID_, ids);
    if (!guard.ok()) co_return;
    // A non-empty text in the result is shown even on success; the two fixed texts are used only
    // when there is none.
    ToastUtils::showCenterToast(this, errorOr(result.second, result.first ? QStringLiteral("邀请成功")
                                                                           : QStringLiteral("邀请失败")));
    if (!result.first || !container_) co_return;
    // Both providers are reloaded because the page draws from both. The calls are not awaited; the
    // redraw comes through the watches.
    container_->read(groupDetailProvider, groupID_)->loadGroupInfo(groupID_);
    container_->read(groupMembersProvider, groupID_)->loadMembers(groupID_, true);
}

void DesktopGroupDetailPage::startEditingGroupName() {
    editingName_ = true;
    rebuild();
    // The field is looked up when the timer fires, not captured now: within the 100 ms a redraw
    // may have replaced it, or the edit may have ended.
    QTimer::singleShot(100, this, [this] {
        if (editingName_ && nameEdit_) nameEdit_->setFocus();
    });
}

void DesktopGroupDetailPage::endEditingGroupName() {
    // Must be cleared before rebuild(), which would otherwise build the input field again. Text
    // that was not saved is lost with the old body.
    editingName_ = false;
    if (nameEdit_) nameEdit_->clearFocus();
    rebuild();
}

// Runs when Enter is pressed in the name field. The field closes only if the name is unchanged or
// the server accepted it; an empty name or a failed save leaves it open for another try.
QCoro::Task<> DesktopGroupDetailPage::saveGroupName() {
    // savingName_ makes a second Enter during a running save do nothing, so one edit does not send
    // two requests.
    if (!nameEdit_ || !container_ || savingName_) co_return;
    const std::optional<Group> group = container_->read(groupDetailProvider, groupID_)->state().group;
    // With no group loaded, the typed text is compared with an empty name.
    const GroupNameSave decision = decideGroupNameSave(nameEdit_->text(), group ? group->groupName : QString());
    switch (decision.action) {
    case GroupNameSave::Action::rejectEmpty:
        ToastUtils::showCenterToast(this, QStringLiteral("群名称不能为空"));
        nameEdit_->setFocus();
        co_return;
    case GroupNameSave::Action::unchanged:
        endEditingGroupName();
        co_return;
    case GroupNameSave::Action::send:
        break;
    }
    // Set only once a request is certain, as the early returns above do not reset it. Until the
    // answer arrives it also keeps a click on the page from closing the field.
    savingName_ = true;
    const CallGuard guard(this);
    const QString name = decision.name;
    QCoro::Task<GroupActionResult> update =
        container_->read(groupDetailProvider, groupID_)->updateGroupName(groupID_, name);
    const GroupActionResult result = co_await std::move(update);
    if (!guard.ok()) co_return;
    savingName_ = false;
    if (result.first) {
        ToastUtils::showCenterToast(this, QStringLiteral("群名称修改成功"));
        endEditingGroupName();
        co_return;
    }
    ToastUtils::showCenterToast(this, errorOr(result.second, QStringLiteral("修改失败")));
    // Checked again because a redraw during the wait may have replaced the field or left the page
    // without one.
    if (nameEdit_) nameEdit_->setFocus();
}

// Picks a picture, makes a reduced copy, checks the copy's size and uploads it. From the moment
// the copy exists, each way out has to delete it.
QCoro::Task<> DesktopGroupDetailPage::changeGroupAvatar() {
    const CallGuard guard(this);
    const QString title = QStringLiteral("选择群头像");
    const QString filter = QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.bmp *.webp)");
    const QStringList picked = co_await pickExistingFiles(this, title, filter, false, PickerFolder::pictures);
    if (!guard.ok() || picked.isEmpty()) co_return;
    const QString path = scaledAvatarCopy(picked.first());
    if (path.isEmpty()) {
        ToastUtils::showCenterToast(this, QStringLiteral("图片读取失败"));
        co_return;
    }
    const QString kind = QStringLiteral("image");
    // The limit is applied to the reduced JPEG, not to the chosen file, so a very large photo can
    // still pass.
    const bool allowed = co_await UploadLimitConfig::validateFileSize(path, kind, this);
    // guard.ok() has to stand before container_, which is a member of a page that may no longer
    // exist.
    if (!allowed || !guard.ok() || !container_) {
        QFile::remove(path);
        co_return;
    }
    // Held by a QPointer, since the card may be destroyed before the upload ends. Null when
    // avatarProgress_ is off, as it is unless a subclass turns it on.
    QPointer<BusyCard> busy = avatarProgress_ ? BusyCard::show(this) : nullptr;
    QCoro::Task<GroupActionResult> update = container_->read(groupDetailProvider, groupID_)->updateGroupAvatar(path);
    const GroupActionResult result = co_await std::move(update);
    // Not earlier, as the upload works from this path. Deleting the copy and closing the card use
    // only local variables and come before the guard check, so they also happen when the page is
    // gone.
    QFile::remove(path);
    if (busy) busy->close();
    if (!guard.ok()) co_return;
    ToastUtils::showCenterToast(this, result.first ? QStringLiteral("群头像修改成功")
                                                   : errorOr(result.second, QStringLiteral("修改失败")));
}

void DesktopGroupDetailPage::openNotificationDialog() {
    if (!container_) return;
    const std::optional<Group> group = container_->read(groupDetailProvider, groupID_)->state().group;
    // Notice and role are handed over as they are at this moment; without a loaded group the
    // dialog opens with an empty notice.
    GroupNotificationDialog::show(this, groupID_, group ? group->notification : QString(), isManager());
}

void DesktopGroupDetailPage::openChatHistory() {
    const std::optional<Group> group =
        container_ ? container_->read(groupDetailProvider, groupID_)->state().group : std::nullopt;
    // Conversation IDs carry a prefix that groupID_ lacks: group 42 has the conversation group_42.
    const QString conversationID = QStringLiteral("group_") + groupID_;
    const QString name = group ? group->groupName : QString();
    // An opener set from outside takes precedence; without one the application-wide entry is used,
    // and if that is unset too, the click does nothing.
    if (openChatHistory_) {
        openChatHistory_(conversationID, name);
        return;
    }
    if (const auto& show = ChatPageNeighbours::current().chatHistory) show(this, conversationID, true, name);
}

void DesktopGroupDetailPage::confirmQuitGroup() {
    if (!container_) return;
    const std::optional<Group> group = container_->read(groupDetailProvider, groupID_)->state().group;
    auto* dialog = new GroupQuitDialog(this, group ? group->displayName() : groupID_);
    // Capturing the raw pointer is enough here, because the signal comes from the dialog itself,
    // which therefore exists when the handler starts.
    connect(dialog, &GroupQuitDialog::quitRequested, this, [this, dialog] { quitGroup(dialog); });
    dialog->present();
}

QCoro::Task<> DesktopGroupDetailPage::quitGroup(GroupQuitDialog* dialog) {
    if (!container_) co_return;
    // The user can close the dialog while the request runs, so it is followed through a QPointer
    // after the wait, and the choice is read before it.
    QPointer<GroupQuitDialog> open = dialog;
    const bool deleteConversation = dialog->deletesConversation();
    dialog->setQuitting(true);
    const CallGuard guard(this);
    const GroupActionResult result =
        co_await container_->read(groupDetailProvider, groupID_)->quitGroupWithOptions(deleteConversation, groupID_);
    if (!guard.ok()) co_return;
    if (!result.first) {
        ToastUtils::showCenterToast(this, errorOr(result.second, QStringLiteral("退出失败")));
        // Brings the buttons back, so the user can try again or cancel in the same dialog.
        if (open) open->setQuitting(false);
        co_return;
    }
    ToastUtils::showCenterToast(this, deleteConversation ? QStringLiteral("已退出群组并删除会话")
                                                         : QStringLiteral("已退出群组"));
    // A closed dialog may still exist for a while, so a non-null pointer alone does not show that
    // it is still open.
    if (open && !open->isFinished()) open->finish(true);
    // If the conversation is kept, the user stays where they are, as its history can still be
    // read.
    if (deleteConversation) goToConversationList();
}

QCoro::Task<> DesktopGroupDetailPage::disbandGroup() {
    if (!container_) co_return;
    const std::optional<Group> group = container_->read(groupDetailProvider, groupID_)->state().group;
    const CallGuard guard(this);
    const QString name = group ? group->groupName : QString();
    // Gives true only if the group was really dismissed; otherwise the page stays open.
    const bool dismissed = co_await GroupDetailFlows::disbandGroup(this, groupID_, name);
    if (guard.ok() && dismissed) goToConversationList();
}

void DesktopGroupDetailPage::goToConversationList() {
    if (Router* router = GroupDetailParts::mainRouter(this)) router->go(QStringLiteral("/conversation"));
}

// ---- GroupQuitDialog

GroupQuitDialog::GroupQuitDialog(QWidget* context, const QString& groupName)
    : WindowCard(context, Options{.cardWidth = 360, .cardName = QStringLiteral("quitCard")}) {
    setObjectName(QStringLiteral("groupQuitDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(14);
    auto* question = new QLabel(card());
    question->setObjectName(QStringLiteral("quitQuestion"));
    question->setTextFormat(Qt::RichText);
    question->setWordWrap(true);
    question->setStyleSheet(QStringLiteral("font-size:15px;color:#1A1A1A;"));
    // The label reads its text as rich text, so the name must be escaped: A&B is passed as
    // A&amp;B, and markup in a name shows as plain characters.
    question->setText(QStringLiteral("<b>退出群聊 </b>") + groupName.toHtmlEscaped() + QStringLiteral(" ？"));
    col->addWidget(question);

    // Also fills in mark_, which redrawBox() paints, so this has to come before the first
    // redrawBox() below.
    keep_ = GroupDetailParts::keepHistoryBox(card(), &mark_);
    col->addWidget(keep_);
    col->addWidget(DialogParts::plainLabel(card(), QString(), QStringLiteral("退出后仍可在会话列表查看历史消息"),
                                           QStringLiteral("font-size:12px;color:#999;")));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    cancel_ = new QPushButton(QStringLiteral("取消"), card());
    quit_ = new QPushButton(QStringLiteral("退出"), card());
    cancel_->setObjectName(QStringLiteral("quitCancel"));
    quit_->setObjectName(QStringLiteral("quitConfirm"));
    for (QPushButton* b : {cancel_, quit_}) {
        b->setFixedHeight(38);
        b->setCursor(Qt::PointingHandCursor);
        buttons->addWidget(b, 1);
    }
    cancel_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #E5E5E5;border-radius:8px;color:#333;}"));
    quit_->setStyleSheet(
        QStringLiteral("QPushButton{border:1px solid #FFCCC7;border-radius:8px;color:#FF4D4F;background:#FFF5F5;}"));
    spinner_ = DialogParts::buttonSpinner(quit_, QColor(0xFF, 0x4D, 0x4F));
    col->addLayout(buttons);
    redrawBox();

    // A click while the quit is running changes only the mark: quitGroup() read the choice before
    // it sent the request.
    connect(keep_, &QPushButton::clicked, this, [this] {
        deleteConversation_ = !deleteConversation_;
        redrawBox();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (!quitting_) finish(false);
    });
    // The dialog does not close itself here. The receiver of the signal calls setQuitting() and
    // later finish(), and until then quitting_ blocks a second request.
    connect(quit_, &QPushButton::clicked, this, [this] {
        if (!quitting_) Q_EMIT quitRequested();
    });
}

// Locks or frees both buttons through quitting_, which their handlers check. The label is emptied
// while the spinner stands in its place on the button.
void GroupQuitDialog::setQuitting(bool quitting) {
    quitting_ = quitting;
    quit_->setText(quitting ? QString() : QStringLiteral("退出"));
    spinner_->setVisible(quitting);
}

void GroupQuitDialog::redrawBox() {
    // The box says keep while the field says delete, hence the negation: deleteConversation_
    // starts as true, so the box starts unticked.
    GroupDetailParts::paintKeepMark(mark_, !deleteConversation_);
}

}  // namespace velora
