/*
 * Shows the users bound to the current enterprise code and lets their roles be changed, one at a
 * time or in a batch. The page watches an InviteUserList, which holds the users, the search and
 * the paging; each change it reports leads to rebuild(), which draws all rows anew. The page's own
 * state is selectionMode_ and selected_, a list of binding ids, and the title, buttons and batch
 * bar are derived from them. Role changes are coroutines that ask first, then call the list, and
 * check after each wait that the page still exists.
 */
#include "features/profile/presentation/pages/invite_code_detail_page.h"

#include "shared/services/page_locations.h"
#include "features/profile/presentation/pages/invite_code_parts.h"
#include "features/profile/presentation/pages/invite_user_list.h"
#include "features/profile/presentation/pages/invite_user_selection.h"
#include "shared/preferences/font_size_provider.h"
#include "platform/async/liveness.h"
#include "platform/async/signal_awaiter.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace velora {

using InviteCodeParts::plainLabel;

namespace {

const QString kMember = QStringLiteral("MEMBER");
const QString kManager = QStringLiteral("MANAGER");

// Names the two roles that can be assigned; anything but "MANAGER" counts as the ordinary user, so
// it does not suit an owner.
QString roleName(const QString& role) {
    return role == kManager ? QStringLiteral("白名单用户") : QStringLiteral("普通用户");
}

// Rounds to the nearest pixel, halves away from zero: 14 at a scale of 1.25 is 17.5 and gives 18.
int scaledPx(int px, double scale) { return int(std::lround(px * scale)); }

QFont pixelFont(int px) {
    QFont font = QApplication::font();
    // Style sheets here size their text in pixels, so measuring needs a pixel size too; the
    // application font may be set in points.
    font.setPixelSize(px);
    return font;
}

}  // namespace

// ---- InviteUserRoleSheet ----

InviteUserRoleSheet::InviteUserRoleSheet(QWidget* context, const InvitedUser& user)
    : WindowCard(context, [] {
          // The base class needs the finished options before this constructor's body runs, hence a
          // lambda called on the spot.
          Options options;
          options.atBottom = true;
          options.cardName = QStringLiteral("inviteUserRoleSheet");
          options.cardWidth = 420;
          return options;
      }()) {
    auto* layout = new QVBoxLayout(card());
    layout->setContentsMargins(20, 10, 20, 20);
    layout->setSpacing(12);
    auto* handle = new QWidget(card());
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(QStringLiteral("background:#D8D8D8;border-radius:2px;"));
    layout->addWidget(handle, 0, Qt::AlignHCenter);
    layout->addWidget(plainLabel(card(), QStringLiteral("inviteUserRoleTitle"), QStringLiteral("选择用户角色"),
                                 QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;")),
                      0, Qt::AlignHCenter);
    for (const QString& role : {kMember, kManager}) {
        // For a user with no role, or with one that is not offered here, neither option is marked.
        const bool current = user.role == role;
        auto* option = new QPushButton((current ? QStringLiteral("●  ") : QStringLiteral("○  ")) + roleName(role),
                                       card());
        option->setObjectName(QStringLiteral("inviteUserRoleOption"));
        // optionButton() finds its button by this property.
        option->setProperty("role", role);
        option->setProperty("current", current);
        option->setFixedHeight(48);
        option->setCursor(Qt::PointingHandCursor);
        option->setStyleSheet(current ? QStringLiteral("QPushButton{border:1px solid #0093FF;border-radius:8px;"
                                                       "background:#E6F4FF;color:#0093FF;font-size:15px;}")
                                      : QStringLiteral("QPushButton{border:1px solid #E5E5E5;border-radius:8px;"
                                                       "background:white;color:#1A1A1A;font-size:15px;}"
                                                       "QPushButton:hover{background:#F5F5F5;}"));
        connect(option, &QPushButton::clicked, this, [this, role] {
            // Stored before finish(), because chooseRole() reads the chosen role once the finished
            // signal has come.
            chosen_ = role;
            finish(true);
        });
        options_.append(option);
        layout->addWidget(option);
    }
}

// Gives nullptr for a role the sheet does not offer, such as "OWNER".
QPushButton* InviteUserRoleSheet::optionButton(const QString& role) const {
    for (QPushButton* option : options_)
        if (option->property("role").toString() == role) return option;
    return nullptr;
}

// ---- InviteCodeDetailPage ----

int InviteCodeDetailPage::batchBarNeededWidth(double scale) {
    const QFontMetrics small(pixelFont(scaledPx(14, scale)));
    const QFontMetrics large(pixelFont(scaledPx(16, scale)));
    // Each 32 is the 16 px padding on both sides of a button and the 6 is the grid's horizontal
    // spacing, so a change to either style must be made here too. With characters as wide as the
    // font is high, scale 1 gives 28 + 38 + 96 + 32 + 6 + 112 + 32 = 344.
    return small.horizontalAdvance(QStringLiteral("全选")) + 38 +
           large.horizontalAdvance(QStringLiteral("设为普通用户")) + 32 + 6 +
           large.horizontalAdvance(QStringLiteral("设为白名单用户")) + 32;
}

// Creates all views first and connects to the list last, because rebuild() touches nearly every
// one of them. Without a container the page stays on the spinner and list_ stays null, which is
// why the handlers test it.
InviteCodeDetailPage::InviteCodeDetailPage(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("inviteCodeDetailPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#inviteCodeDetailPage{background:#F5F6F8;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    const InviteCodeParts::TitleBar bar =
        InviteCodeParts::titleBar(this, QStringLiteral("inviteUsers"), QStringLiteral("邀请好友"));
    leading_ = bar.leading;
    title_ = bar.title;
    action_ = new QPushButton(QStringLiteral("管理"), bar.bar);
    action_->setObjectName(QStringLiteral("inviteUsersManage"));
    action_->setCursor(Qt::PointingHandCursor);
    action_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#0093FF;"
                                          "font-size:14px;}"));
    bar.trailing->addWidget(action_);
    InviteCodeParts::refreshButton(this, bar, [this] { return refresh(); });
    col->addWidget(bar.bar);
    // One button with two duties: in selection mode it only leaves that mode, otherwise it goes
    // back, provided the router has a page to return to.
    connect(leading_, &QPushButton::clicked, this, [this] {
        if (selectionMode_) setSelectionMode(false);
        else if (Router* router = Router::of(this); router && router->canPop()) router->pop();
    });
    connect(action_, &QPushButton::clicked, this, [this] { setSelectionMode(!selectionMode_); });

    const ClearableSearchRow searchRow =
        clearableSearchRow(this, QStringLiteral("inviteUsersSearch"), QStringLiteral("搜索昵称"));
    search_ = searchRow.field;
    clear_ = searchRow.clear;
    col->addLayout(searchRow.row);
    // Also runs when the clear button empties the field, so the query and the button's visibility
    // follow from this one place.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        if (list_) list_->setSearchQuery(text);
    });
    connect(clear_, &QPushButton::clicked, this, [this] { search_->clear(); });

    // The order of the pages matters: rebuild() and bodyKind() address the spinner as index 0 and
    // the list as index 1.
    body_ = new QStackedWidget(this);
    auto* spinnerView = new QWidget(body_);
    auto* spinCol = new QVBoxLayout(spinnerView);
    spinCol->addStretch(1);
    spinCol->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, spinnerView), 0, Qt::AlignHCenter);
    spinCol->addStretch(1);
    body_->addWidget(spinnerView);
    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(QStringLiteral("inviteUsersList"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new QWidget(scroll_);
    host->setObjectName(QStringLiteral("inviteUsersListHost"));
    host->setStyleSheet(QStringLiteral("#inviteUsersListHost{background:#F5F6F8;}"));
    // Order in this column: the empty view, the rows, the paging row, the stretch. rebuild()
    // places rows directly after the empty view, so that view has to stay in the layout even while
    // hidden.
    listColumn_ = new QVBoxLayout(host);
    listColumn_->setContentsMargins(16, 0, 16, 16);
    listColumn_->setSpacing(8);
    emptyView_ = new QWidget(host);
    auto* emptyCol = new QVBoxLayout(emptyView_);
    emptyCol->setContentsMargins(0, 80, 0, 0);
    emptyCol->addWidget(plainLabel(emptyView_, QStringLiteral("inviteUsersEmptyIcon"), QStringLiteral("👤"),
                                   QStringLiteral("font-size:48px;color:#C8C8C8;")),
                        0, Qt::AlignHCenter);
    emptyCol->addWidget(plainLabel(emptyView_, QStringLiteral("inviteUsersEmptyText"), QStringLiteral("暂无邀请好友"),
                                   QStringLiteral("font-size:14px;color:#999999;")),
                        0, Qt::AlignHCenter);
    listColumn_->addWidget(emptyView_);
    pagingRow_ = new QWidget(host);
    auto* pagingCol = new QHBoxLayout(pagingRow_);
    pagingCol->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 18, pagingRow_), 0, Qt::AlignHCenter);
    listColumn_->addWidget(pagingRow_);
    listColumn_->addStretch(1);
    scroll_->setWidget(host);
    body_->addWidget(scroll_);
    col->addWidget(body_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });

    batchBar_ = new QWidget(this);
    batchBar_->setObjectName(QStringLiteral("inviteUsersBatchBar"));
    batchBar_->setAttribute(Qt::WA_StyledBackground);
    batchBar_->setStyleSheet(QStringLiteral("#inviteUsersBatchBar{background:white;border-top:1px solid #EEEEEE;}"));
    batchGrid_ = new QGridLayout(batchBar_);
    batchGrid_->setContentsMargins(16, 10, 16, 10);
    batchGrid_->setHorizontalSpacing(6);
    batchGrid_->setVerticalSpacing(8);
    auto* selectAll = new InviteCodeParts::TapFrame(batchBar_);
    selectAll->setObjectName(QStringLiteral("inviteUsersSelectAll"));
    selectAll->setCursor(Qt::PointingHandCursor);
    selectAll->onTap = [this] { toggleSelectAll(); };
    auto* selectRow = new QHBoxLayout(selectAll);
    selectRow->setContentsMargins(0, 0, 0, 0);
    selectRow->setSpacing(8);
    selectAllMark_ = new SelectionMark(20, selectAll);
    // Lets clicks on the mark through to the surrounding frame, whose onTap handles them.
    selectAllMark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectRow->addWidget(selectAllMark_);
    // Read once for the styles of the label and the two buttons; they keep this size for the life
    // of the page.
    const double scale = textScale();
    auto* selectText = plainLabel(selectAll, QStringLiteral("inviteUsersSelectAllText"), QStringLiteral("全选"),
                                  QStringLiteral("font-size:%1px;color:#1A1A1A;").arg(scaledPx(14, scale)));
    selectRow->addWidget(selectText);
    selectAll_ = selectAll;
    const auto batchButton = [this, scale](const QString& text, const QString& role, bool primary) {
        auto* button = new QPushButton(text, batchBar_);
        button->setObjectName(primary ? QStringLiteral("inviteUsersToManager") : QStringLiteral("inviteUsersToMember"));
        button->setMinimumSize(128, 44);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(
            (primary ? QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;color:white;")
                     : QStringLiteral("QPushButton{border:1px solid #0093FF;border-radius:8px;background:white;"
                                      "color:#0093FF;")) +
            QStringLiteral("font-size:%1px;padding:0 16px;}").arg(scaledPx(16, scale)));
        connect(button, &QPushButton::clicked, this, [this, role] { batchSetRole(role); });
        return button;
    };
    toMember_ = batchButton(QStringLiteral("设为普通用户"), kMember, false);
    toManager_ = batchButton(QStringLiteral("设为白名单用户"), kManager, true);
    batchBar_->hide();
    col->addWidget(batchBar_);
    placeBatchBar();

    if (container_) {
        // The callback replaces list_ with the list it is given, so the page works on the current
        // one. The rebuild() after it draws what the list already holds.
        list_ = container_->watch(inviteUserListProvider, this, [this](InviteUserList* list) {
            list_ = list;
            rebuild();
        });
        rebuild();
        // Started last and not awaited: the users reach the page through the callback above, when
        // the views are ready for them.
        list_->loadUsers();
    } else {
        rebuild();
    }
}

double InviteCodeDetailPage::textScale() const {
    return container_ ? container_->read(fontSizeProvider)->state() : FontSizeNotifier::kDefaultScale;
}

// The list may disappear while the coroutine waits, so list_ is tested again after the first wait.
// Without a list the refresh ends at once.
QCoro::Task<> InviteCodeDetailPage::refresh() {
    if (!list_) co_return;
    auto load = list_->loadUsers();
    co_await load;
    // Asked while a load runs, the refresh is kept for its end: the button
    // waits until the list has answered it.
    if (list_ && list_->isLoading()) {
        auto ended = awaitSignal(list_.data(), &InviteUserList::loadEnded);
        co_await std::move(ended);
    }
}

QString InviteCodeDetailPage::bodyKind() const {
    if (body_->currentIndex() == 0) return QStringLiteral("spinner");
    // isVisibleTo() asks whether the view would show if body_ did, so the answer holds even while
    // the page itself is not on screen.
    return emptyView_->isVisibleTo(body_) ? QStringLiteral("empty") : QStringLiteral("list");
}

// Indexes follow the rows as drawn, after the search; an index out of range gives nullptr.
QPushButton* InviteCodeDetailPage::rolePill(int index) const { return pills_.value(index); }

bool InviteCodeDetailPage::showsPagingRow() const { return !pagingRow_->isHidden(); }

// Throws the old rows away and draws the state anew, choosing between spinner, empty view and
// rows. Code that changes selectionMode_ or selected_ has to end here, since marks, borders and
// the title are set only while drawing.
void InviteCodeDetailPage::rebuild() {
    for (QWidget* row : std::as_const(rows_)) {
        // A row may be the one whose tap got here: it goes once the tap is over.
        listColumn_->removeWidget(row);
        // Deletion waits for the event loop; hiding keeps the old row from showing among the new
        // ones until then.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    pills_.clear();
    const QList<InvitedUser> held = list_ ? list_->state() : QList<InvitedUser>{};
    // Looks at all users held, not at the search result: the spinner stands for a list that holds
    // nobody, the empty view for a search that matches nobody.
    if (held.isEmpty()) {
        body_->setCurrentIndex(0);
        // The title, buttons and batch bar have to follow the selection on this early exit as
        // well.
        refreshSelectionViews();
        return;
    }
    const QList<InvitedUser> shown = list_->filteredUsers();
    emptyView_->setVisible(shown.isEmpty());
    // The empty view is at 0, so rows start at 1: three rows take 1, 2 and 3 and push the paging
    // row to 4 and the stretch to 5.
    int at = listColumn_->indexOf(emptyView_) + 1;
    for (const InvitedUser& user : shown) {
        QWidget* row = userRow(user);
        listColumn_->insertWidget(at++, row);
        rows_.append(row);
    }
    pagingRow_->setVisible(!shown.isEmpty() && list_->hasMore() && !list_->isLoading());
    body_->setCurrentIndex(1);
    refreshSelectionViews();
    // A first page that does not fill the view gives no scroll to page on:
    // look again once the rows are laid out.
    QTimer::singleShot(0, this, [this] { onScroll(); });
}

// Builds one row and appends its pill to pills_; rebuild() must therefore call it in display order
// and exactly once per row. The row has no parent until it is inserted in the column. The handlers
// keep their own copy of the user, because the list it came from is gone by the time of a tap.
QWidget* InviteCodeDetailPage::userRow(const InvitedUser& user) {
    const bool selected = selectionMode_ && selected_.contains(user.id);
    auto* row = new InviteCodeParts::TapFrame;
    row->setObjectName(QStringLiteral("inviteUserRow"));
    // Holds the binding's id, the same value selected_ collects, and not the result of userId().
    row->setProperty("userId", user.id);
    row->setCursor(Qt::PointingHandCursor);
    // The unselected row has a transparent border of the same width, so its content does not shift
    // when it is selected.
    row->setStyleSheet(selected ? QStringLiteral("#inviteUserRow{background:white;border-radius:10px;"
                                                 "border:1.5px solid #0093FF;}")
                                : QStringLiteral("#inviteUserRow{background:white;border-radius:10px;"
                                                 "border:1.5px solid transparent;}"));
    row->onTap = [this, user] { tapUser(user); };
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(10);
    if (selectionMode_) {
        auto* mark = new SelectionMark(20, row);
        mark->setObjectName(QStringLiteral("inviteUserMark"));
        mark->setChecked(selected);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(mark);
    }
    auto* pill = new QPushButton(enterpriseRoleLabel(user.role) + QStringLiteral(" ▾"), row);
    pill->setObjectName(QStringLiteral("inviteUserRole"));
    pill->setCursor(Qt::PointingHandCursor);
    pill->setFixedWidth(96);
    pill->setStyleSheet(user.isOwner() ? QStringLiteral("QPushButton{border:none;border-radius:10px;padding:3px 8px;"
                                                        "background:#F0F0F0;color:#8A8A8A;font-size:12px;}")
                                       : QStringLiteral("QPushButton{border:none;border-radius:10px;padding:3px 8px;"
                                                        "background:#E6F4FF;color:#0093FF;font-size:12px;}"));
    // The pill takes its own clicks, so they do not also reach the row's onTap. It stays clickable
    // for an owner, whom chooseRole() answers with a notice.
    connect(pill, &QPushButton::clicked, this, [this, user] { chooseRole(user); });
    line->addWidget(pill);
    pills_.append(pill);
    UserAvatar::Params face;
    // An empty address is treated like a missing one and leaves the avatar's default in place.
    if (user.faceUrl && !user.faceUrl->isEmpty()) face.faceUrl = user.faceUrl;
    face.size = 46;
    face.radius = 6;
    auto* avatar = new UserAvatar(face, row);
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(plainLabel(row, QStringLiteral("inviteUserName"), user.displayName(),
                                QStringLiteral("font-size:15px;color:#1A1A1A;")));
    texts->addWidget(plainLabel(row, QStringLiteral("inviteUserBindTime"), user.bindTime.value_or(QString()),
                                QStringLiteral("font-size:12px;color:#999999;")));
    line->addLayout(texts, 1);
    line->addWidget(plainLabel(row, QStringLiteral("inviteUserChevron"), QStringLiteral("›"),
                               QStringLiteral("font-size:20px;color:#C8C8C8;")));
    return row;
}

// Derives everything outside the rows from selectionMode_ and selected_, and can be repeated
// without harm.
void InviteCodeDetailPage::refreshSelectionViews() {
    leading_->setText(selectionMode_ ? QStringLiteral("✕") : QStringLiteral("‹"));
    leading_->setToolTip(selectionMode_ ? QStringLiteral("关闭") : QStringLiteral("返回"));
    title_->setText(selectionMode_ ? QStringLiteral("已选 %1 项").arg(selected_.size()) : QStringLiteral("邀请好友"));
    action_->setText(selectionMode_ ? QStringLiteral("退出管理") : QStringLiteral("管理"));
    batchBar_->setVisible(selectionMode_);
    const QList<InvitedUser> held = list_ ? list_->state() : QList<InvitedUser>{};
    // Compares with all users held, including those the search hides, which is the same set
    // toggleSelectAll() works on.
    selectAllMark_->setChecked(areAllSelectableInviteUsersSelected(held, selected_));
}

// Clears the selection on entering as well as on leaving, so no ids from an earlier round come
// back.
void InviteCodeDetailPage::setSelectionMode(bool on) {
    selectionMode_ = on;
    selected_.clear();
    rebuild();
    placeBatchBar();
}

void InviteCodeDetailPage::tapUser(const InvitedUser& user) {
    if (!selectionMode_) {
        // A user with neither a chat id nor an account id has no detail page to open, so the tap
        // does nothing.
        const QString userId = user.userId();
        if (Router* router = Router::of(this); router && !userId.isEmpty())
            router->push(ContactsRoutes::routeUserDetail(userId));
        return;
    }
    // Owners cannot be picked, as their role cannot be changed.
    if (!user.canModifyType()) return;
    if (selected_.contains(user.id)) selected_.removeAll(user.id);
    else selected_.append(user.id);
    // Taking away the last pick ends selection mode: with only 7 selected, tapping 7 leaves
    // nothing and closes it. setSelectionMode() redraws by itself, hence the return before
    // rebuild().
    if (selected_.isEmpty()) {
        setSelectionMode(false);
        return;
    }
    rebuild();
}

void InviteCodeDetailPage::toggleSelectAll() {
    if (!selectionMode_ || !list_) return;
    // Unlike a tap on a row, this keeps selection mode on even if the result is empty.
    selected_ = toggleInviteUserSelectAll(list_->state(), selected_);
    rebuild();
}

// Takes the user by value: the coroutine outlives the click, and the row with its copy may be
// rebuilt while the sheet is open.
QCoro::Task<> InviteCodeDetailPage::chooseRole(InvitedUser user) {
    if (user.isOwner()) {
        ToastUtils::showCenterToast(this, QStringLiteral("管理员身份不可修改"));
        co_return;
    }
    const CallGuard guard(this);
    // A QPointer, because the sheet may already be deleted when the wait ends; the role then
    // counts as not chosen.
    QPointer<InviteUserRoleSheet> sheet = new InviteUserRoleSheet(this, user);
    sheet->present();
    const auto answer = co_await awaitSignal(sheet.data(), &WindowCard::finished);
    const std::optional<QString> role = sheet ? sheet->chosenRole() : std::nullopt;
    // The guard comes first, since list_ belongs to the page and may be read only while the page
    // exists. A missing or false answer means the sheet was dismissed, and nothing is sent.
    if (!guard || !answer.value_or(false) || !role || !list_) co_return;
    auto request = list_->updateUserRole(user.id, *role);
    const ApiOutcome<bool> done = co_await request;
    // The page may have been closed during the request; it is needed again as the parent of the
    // toast.
    if (!guard) co_return;
    ToastUtils::showCenterToast(this, done.ok() ? QStringLiteral("已设置为") + roleName(*role)
                                                : QStringLiteral("更新失败"));
}

QCoro::Task<> InviteCodeDetailPage::batchSetRole(QString role) {
    if (selected_.isEmpty() || !list_) co_return;
    const CallGuard guard(this);
    // Three selected users and "MANAGER" give "确定设置3人为白名单用户？".
    const QString question = QStringLiteral("确定设置%1人为%2？").arg(selected_.size()).arg(roleName(role));
    auto ask = DialogUtil::showConfirmDialog(this, QStringLiteral("批量设置"), question);
    const std::optional<bool> confirmed = co_await ask;
    if (!guard || !confirmed.value_or(false) || !list_) co_return;
    auto request = list_->batchUpdateUserRole(selected_, role);
    const ApiOutcome<bool> done = co_await request;
    if (!guard) co_return;
    // On failure the mode and the selection stay, so the same users can be tried again; only
    // success clears them.
    if (!done.ok()) {
        ToastUtils::showCenterToast(this, QStringLiteral("设置失败"));
        co_return;
    }
    ToastUtils::showCenterToast(this, QStringLiteral("设置成功"));
    setSelectionMode(false);
}

// Called on each scroll and once after each rebuild with users, so most calls end at the first
// line. Paging rests during selection mode, and the isLoading() test keeps one approach to the end
// from starting several loads.
void InviteCodeDetailPage::onScroll() {
    if (selectionMode_ || !list_ || !list_->hasMore() || list_->isLoading() || list_->state().isEmpty()) return;
    const QScrollBar* bar = scroll_->verticalScrollBar();
    // The pixels left below the view. If the rows fit without scrolling, both values are 0 and the
    // next page is asked for at once; the rebuild after it checks again until the view is filled
    // or no more users exist.
    if (bar->maximum() - bar->value() > kPagingDistance) return;
    list_->loadMore();
}

// Lays the batch bar out in one row or two, depending on the page's width, and can be called at
// any time after the constructor has made the three widgets.
void InviteCodeDetailPage::placeBatchBar() {
    const QMargins margins = batchGrid_->contentsMargins();
    // With margins of 16 on each side and a need of 344, a page 400 wide leaves 368 and gets one
    // row; at 360 only 328 are left and it gets two.
    const bool oneRow = width() - margins.left() - margins.right() >= batchBarNeededWidth(textScale());
    batchOneRow_ = oneRow;
    // Taken out of the grid before being placed in other cells; removeWidget() neither deletes nor
    // hides them.
    batchGrid_->removeWidget(selectAll_);
    batchGrid_->removeWidget(toMember_);
    batchGrid_->removeWidget(toManager_);
    // Stretches outlive the widgets: without the reset, column 0 would keep its stretch from the
    // two-row form and widen the select-all cell in the one-row form.
    for (int c = 0; c < 4; ++c) batchGrid_->setColumnStretch(c, 0);
    if (oneRow) {
        batchGrid_->addWidget(selectAll_, 0, 0);
        // The empty column 1 takes the spare width and pushes the two buttons to the right edge.
        batchGrid_->setColumnStretch(1, 1);
        batchGrid_->addWidget(toMember_, 0, 2);
        batchGrid_->addWidget(toManager_, 0, 3);
    } else {
        // Select-all spans both columns above the buttons, which share the width through equal
        // stretches.
        batchGrid_->addWidget(selectAll_, 0, 0, 1, 2);
        batchGrid_->addWidget(toMember_, 1, 0);
        batchGrid_->addWidget(toManager_, 1, 1);
        batchGrid_->setColumnStretch(0, 1);
        batchGrid_->setColumnStretch(1, 1);
    }
}

void InviteCodeDetailPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The choice between one row and two depends on width(), so it is made again for each new
    // size.
    placeBatchBar();
}

}  // namespace velora
