/*
 * Lists friend applications beside a panel for the selected one. The watch on the provider's state
 * runs rebuildList, which recreates the rows and asks lookupFor for each applicant's profile.
 * Lookups are cached by user ID and finish later, when runLookup redraws the list and, for the
 * selected user, the panel. A click opens the panel, whose buttons start handleAccept or
 * handleReject; both mark the page busy, wait for the provider and end in finishAnswer. The
 * rebuilds read selected_, busy_ and remark_, so these must be set first.
 */
#include "features/contacts/presentation/pages/desktop_friend_requests_page.h"

#include "im/im_managers/friendship_manager.h"
#include "features/contacts/presentation/pages/friend_request_display.h"
#include "features/contacts/presentation/providers/friend_requests_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "platform/async/next_frame.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/badge/badge_count.h"
#include "shared/widgets/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velora {

namespace {

// These are the positions of the pages in body_, so the constructor must add the spinner, the
// empty notice and the list in this order.
enum BodyIndex { kLoading = 0, kEmpty = 1, kList = 2 };

QWidget* centred(QWidget* parent, QWidget* content, QLabel* text = nullptr) {
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->addStretch(1);
    col->addWidget(content, 0, Qt::AlignHCenter);
    if (text) col->addWidget(text, 0, Qt::AlignHCenter);
    col->addStretch(1);
    return w;
}

}  // namespace

DesktopFriendRequestsPage::DesktopFriendRequestsPage(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("desktopFriendRequestsPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desktopFriendRequestsPage{background:#F5F5F5;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(20, 0, 20, 0);
    barRow->setSpacing(8);
    barRow->addWidget(DialogParts::plainLabel(bar, QStringLiteral("friendRequestsTitle"), QStringLiteral("新朋友"),
                                              QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;")));
    badge_ = new BadgeCount(0, std::nullopt, 99, 1.0, bar);
    badge_->setObjectName(QStringLiteral("friendRequestsBadge"));
    badge_->hide();
    barRow->addWidget(badge_);
    barRow->addStretch(1);
    col->addWidget(bar);

    body_ = new QStackedWidget(this);
    body_->addWidget(centred(body_, new Spinner(QColor(0x00, 0x93, 0xFF), 28, body_)));
    auto* emptyIcon = new QLabel(body_);
    emptyIcon->setPixmap(QIcon::fromTheme(QStringLiteral("contact-new")).pixmap(56, 56));
    auto* emptyText = DialogParts::plainLabel(body_, QStringLiteral("friendRequestsEmpty"), QStringLiteral("暂无新朋友"),
                                              QStringLiteral("font-size:14px;color:#8A8A8A;"));
    body_->addWidget(centred(body_, emptyIcon, emptyText));

    auto* content = new QWidget(body_);
    auto* contentRow = new QHBoxLayout(content);
    contentRow->setContentsMargins(16, 0, 16, 16);
    contentRow->setSpacing(16);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    listHost_ = new QWidget(scroll);
    listHost_->setObjectName(QStringLiteral("friendRequestsList"));
    listColumn_ = new QVBoxLayout(listHost_);
    listColumn_->setContentsMargins(0, 0, 0, 0);
    listColumn_->setSpacing(1);
    // The stretch stays the last item: rebuildList inserts rows from index 0, so they gather at
    // the top and the free space falls below them.
    listColumn_->addStretch(1);
    scroll->setWidget(listHost_);
    contentRow->addWidget(scroll, 1);
    auto* panelHost = new QWidget(content);
    panelHost->setFixedWidth(320);
    panelColumn_ = new QVBoxLayout(panelHost);
    panelColumn_->setContentsMargins(0, 0, 0, 0);
    contentRow->addWidget(panelHost);
    body_->addWidget(content);
    col->addWidget(body_, 1);

    if (container_) {
        container_->watch(friendRequestsProvider, this, [this](FriendRequests*) { rebuildList(); });
    }
    rebuildList();
    afterNextFrame(this, [this] { refreshApplications(); });
}

QList<QPushButton*> DesktopFriendRequestsPage::entries() const {
    QList<QPushButton*> out;
    for (const auto& e : entries_) out.append(e.second);
    return out;
}

// Starts a new round of lookups. The map is emptied and the epoch moved on before rebuildList,
// because that call already starts lookups for the listed users under the new epoch. With an
// answer pending from epoch 0, the count becomes 1 and runLookup drops the late answer. An open
// panel keeps its content until the selected user's new lookup ends.
QCoro::Task<> DesktopFriendRequestsPage::refreshApplications() {
    if (!container_) co_return;
    lookups_.clear();
    ++lookupEpoch_;
    rebuildList();
    const CallGuard guard(this);
    co_await container_->read(friendRequestsProvider)->refresh();
}

// Returns the cached lookup or starts one. The reference points into lookups_ and a later insert
// or clear can invalidate it, so rebuildList and rebuildPanel keep a copy.
const DesktopFriendRequestsPage::Lookup& DesktopFriendRequestsPage::lookupFor(const QString& userID) {
    auto it = lookups_.find(userID);
    if (it != lookups_.end()) return *it;
    // The entry goes in before the request starts: runLookup needs to find it, and a second
    // application from the same user then shares it instead of asking again. An empty ID is done
    // at once, with no profile.
    it = lookups_.insert(userID, Lookup{.done = userID.isEmpty(), .profile = std::nullopt});
    if (!userID.isEmpty()) runLookup(userID, lookupEpoch_);
    return *it;
}

QCoro::Task<> DesktopFriendRequestsPage::runLookup(QString userID, quint64 epoch) {
    const CallGuard guard(this);
    std::optional<Contact> profile = co_await FriendshipManager::getUserInfo(userID);
    // A refresh since then emptied the map: this answer belongs to no lookup.
    if (!guard || lookupEpoch_ != epoch) co_return;
    auto it = lookups_.find(userID);
    if (it == lookups_.end() || it->done) co_return;
    // A missing profile also counts as done and redraws, since the panel shows its spinner until
    // done is set.
    it->done = true;
    it->profile = std::move(profile);
    rebuildList();
    if (selected_ && selected_->userID == userID) rebuildPanel();
}

void DesktopFriendRequestsPage::rebuildList() {
    if (!container_) return;
    const FriendRequestsState state = container_->read(friendRequestsProvider)->state();
    badge_->setCount(state.unreadCount);
    badge_->setVisible(state.unreadCount >= 1);
    // A reload with rows on hand keeps showing them; the spinner appears only when there is
    // nothing to list.
    if (state.applications.isEmpty()) {
        body_->setCurrentIndex(state.isLoading ? kLoading : kEmpty);
    } else {
        body_->setCurrentIndex(kList);
    }
    // The rows are deleted later, not at once, because a rebuild can run inside the click handler
    // of one of them, through selectApplication.
    for (const auto& e : entries_) e.second->deleteLater();
    entries_.clear();
    int index = 0;
    for (const ContactApplication& application : state.applications) {
        const Lookup lookup = lookupFor(application.userID);
        const bool highlighted = selected_ && *selected_ == application;
        auto* entry = new QPushButton(listHost_);
        entry->setObjectName(QStringLiteral("friendRequestEntry"));
        entry->setCursor(Qt::PointingHandCursor);
        entry->setFixedHeight(68);
        entry->setProperty("highlighted", highlighted);
        entry->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;background:%1;}"
                                            "QPushButton:hover{background:%2;}")
                                 .arg(highlighted ? QStringLiteral("#E6F3FF") : QStringLiteral("white"),
                                      highlighted ? QStringLiteral("#E6F3FF") : QStringLiteral("#F7F8FA")));
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(12);
        const QString name = FriendRequestDisplay::name(application, lookup.profile);
        UserAvatar::Params face;
        face.faceUrl = FriendRequestDisplay::faceUrl(application, lookup.profile);
        face.name = name;
        face.size = 44;
        auto* avatar = new UserAvatar(face, entry);
        row->addWidget(avatar);
        auto* names = new QVBoxLayout;
        names->setSpacing(2);
        auto* nameLabel = DialogParts::plainLabel(entry, QStringLiteral("friendRequestEntryName"), name,
                                                  QStringLiteral("font-size:15px;color:#1A1A1A;"));
        auto* number = DialogParts::plainLabel(
            entry, QStringLiteral("friendRequestEntryNumber"),
            QStringLiteral("Velora号：") + FriendRequestDisplay::veloraId(application, lookup.profile),
            QStringLiteral("font-size:12px;color:#8A8A8A;"));
        names->addWidget(nameLabel);
        names->addWidget(number);
        row->addLayout(names, 1);
        // A small outlined label, centred in the row's height.
        auto* view = DialogParts::plainLabel(entry, QStringLiteral("friendRequestEntryView"), QStringLiteral("查看"),
                                             QStringLiteral("font-size:12px;color:#0093FF;border:1px solid #8CCBFF;"
                                                            "border-radius:12px;padding:0 12px;"));
        view->setFixedHeight(kViewLabelHeight);
        view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        view->setAlignment(Qt::AlignCenter);
        row->addWidget(view, 0, Qt::AlignVCenter);
        for (QWidget* w : std::initializer_list<QWidget*>{avatar, nameLabel, number, view})
            w->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(entry, &QPushButton::clicked, this, [this, application] { selectApplication(application); });
        // Counting from 0 places the new rows above the old ones still waiting for deletion and
        // above the closing stretch.
        listColumn_->insertWidget(index++, entry);
        entries_.append({application, entry});
    }
}

// Makes this application the selected one and opens its panel. The remark is emptied before
// rebuildPanel, which hands it to the new card, so text typed for the previous applicant does not
// carry over.
void DesktopFriendRequestsPage::selectApplication(const ContactApplication& application) {
    selected_ = application;
    remark_.clear();
    busy_ = Action::None;
    lookupFor(application.userID);
    rebuildList();
    rebuildPanel();
}

// Replaces the panel as a whole, or only removes it when nothing is selected. Deletion is deferred
// because the call can come from a button inside the old panel; hiding it first keeps two panels
// from showing together until then.
void DesktopFriendRequestsPage::rebuildPanel() {
    if (panel_) {
        panel_->hide();
        panel_->deleteLater();
    }
    panel_ = nullptr;
    remarkEdit_ = nullptr;
    if (!selected_) return;
    panel_ = new QWidget(panelColumn_->parentWidget());
    panel_->setObjectName(QStringLiteral("friendRequestPanel"));
    panel_->setAttribute(Qt::WA_TransparentForMouseEvents, busy_ != Action::None);
    auto* col = new QVBoxLayout(panel_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    const Lookup lookup = lookupFor(selected_->userID);
    // Until the profile lookup ends there are no answer buttons; runLookup calls this method again
    // once it is done.
    if (!lookup.done) {
        col->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 24, panel_), 0, Qt::AlignHCenter);
    } else {
        col->addWidget(FriendRequestDisplay::infoCard(panel_, *selected_, lookup.profile, true, remark_, kRemarkLimit,
                                                      &remarkEdit_));
        // remark_ follows the field, so the text survives when the panel is rebuilt, as it is when
        // busy_ changes.
        connect(remarkEdit_, &QLineEdit::textChanged, this, [this](const QString& text) { remark_ = text; });
        const auto buttons = FriendRequestDisplay::answerButtons(panel_, col, selected_->type == 1,
                                                                 busy_ == Action::Accept, busy_ == Action::Reject,
                                                                 QStringLiteral("#FA5151"));
        if (buttons.accept) {
            connect(buttons.accept, &QPushButton::clicked, this, [this] { handleAccept(); });
            connect(buttons.reject, &QPushButton::clicked, this, [this] { handleReject(); });
        }
    }
    col->addStretch(1);
    panelColumn_->addWidget(panel_);
    panel_->show();
}

// Closes the panel after either outcome. busy_ and selected_ are reset before the rebuilds that
// read them; a failed answer also drops the selection, so the user has to click the row again to
// retry.
void DesktopFriendRequestsPage::finishAnswer(const QString& outcome) {
    busy_ = Action::None;
    selected_.reset();
    rebuildList();
    rebuildPanel();
    ToastUtils::showCenterToast(this, outcome);
}

// Accepts the selected application, then passes the remark to finishAcceptance, whose result
// becomes the message. Does nothing while another answer runs, or without a selection, a user ID
// or a container.
QCoro::Task<> DesktopFriendRequestsPage::handleAccept() {
    if (busy_ != Action::None || !selected_ || selected_->userID.isEmpty() || !container_) co_return;
    // The answer belongs to the applicant and the remark of this moment: the
    // user may select another entry (emptying the field) while it runs.
    const QString userID = selected_->userID;
    const QString remark = remark_;
    QPointer<ProviderContainer> holders = container_;
    busy_ = Action::Accept;
    rebuildPanel();
    const CallGuard guard(this);
    const bool accepted = co_await holders->read(friendRequestsProvider)->acceptApplication(userID);
    QString outcome = QStringLiteral("操作失败");
    // The page is not checked between the two waits: with the container, ID and remark held in
    // locals, the second step still runs if the page was closed meanwhile. finishAnswer does need
    // the page, so the check comes before it. If the first step fails, the failure text stays.
    if (accepted) outcome = co_await FriendRequestDisplay::finishAcceptance(holders, userID, remark);
    if (!guard) co_return;
    finishAnswer(outcome);
}

// Follows handleAccept without the remark and the second step. The container is used only before
// the wait, and the page is checked after it, before finishAnswer touches the members.
QCoro::Task<> DesktopFriendRequestsPage::handleReject() {
    if (busy_ != Action::None || !selected_ || selected_->userID.isEmpty() || !container_) co_return;
    const QString userID = selected_->userID;
    busy_ = Action::Reject;
    rebuildPanel();
    const CallGuard guard(this);
    const bool rejected = co_await container_->read(friendRequestsProvider)->rejectApplication(userID);
    if (!guard) co_return;
    finishAnswer(rejected ? QStringLiteral("已拒绝好友申请") : QStringLiteral("操作失败"));
}

}  // namespace velora
