/*
 * Shows groups in one of two modes: the joined groups in sections by role, or the groups shared
 * with another user, loaded page by page. Each mode has its own provider, whose watch runs
 * rebuild; that empties the list, then fills it again or shows a spinner or message instead. A
 * click on a row opens the chat, while a hold or right click opens a menu that leads to the chat
 * or, after a confirmation, to quitting. In the shared mode, scrolling near the end or a list too
 * short for the view loads the next page.
 */
#include "features/contacts/presentation/pages/desktop_groups_page.h"

#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "shared/services/page_locations.h"
#include "features/contacts/presentation/providers/common_groups_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/providers/groups_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/async/liveness.h"
#include "platform/async/next_frame.h"
#include "platform/async/signal_awaiter.h"
#include "platform/clock/clock.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/cached_network_image.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace velora {

namespace {

constexpr int kLongPressMs = 500;

// A group's picture over the group icon, which shows while the picture loads,
// when it fails and when the group has none (only http and https are fetched).
class GroupAvatar : public QWidget {
public:
    // The picture is a child laid over the painted icon, so the icon shows wherever the child
    // draws nothing. setFixedSize must come first, because the child takes its geometry from
    // rect() and is not resized afterwards. The corner radius matches the one in paintEvent.
    GroupAvatar(const QString& faceUrl, int size, QWidget* parent) : QWidget(parent) {
        setFixedSize(size, size);
        const QString scheme = QUrl(faceUrl).scheme().toLower();
        if (!faceUrl.isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))) {
            auto* image = new CachedNetworkImage(this);
            image->setGeometry(rect());
            image->setCornerRadius(6);
            image->setUrl(faceUrl);
        }
    }

protected:
    // The figures are fractions of the width, so the icon scales with the widget: at 40 pixels the
    // first head is centred at (16, 15.2) with a radius of 4.8. drawPie counts in sixteenths of a
    // degree, so 180 * 16 is a half turn from the right-hand side, the upper half of the ellipse.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(clip, QColor(0xE8, 0xF3, 0xFF));
        // Two heads and shoulders.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x00, 0x93, 0xFF));
        const qreal s = width();
        p.drawEllipse(QPointF(s * 0.40, s * 0.38), s * 0.12, s * 0.12);
        p.drawPie(QRectF(s * 0.20, s * 0.54, s * 0.40, s * 0.36), 0, 180 * 16);
        p.setBrush(QColor(0x66, 0xBE, 0xFF));
        p.drawEllipse(QPointF(s * 0.64, s * 0.42), s * 0.10, s * 0.10);
        p.drawPie(QRectF(s * 0.48, s * 0.56, s * 0.32, s * 0.30), 0, 180 * 16);
    }
};

// A group row: a click opens the chat; holding the button for half a second,
// or a right click, opens the menu instead.
class GroupRow : public QFrame {
public:
    GroupRow(QWidget* parent, std::function<void()> onTap, std::function<void()> onLongPress)
        : QFrame(parent), onTap_(std::move(onTap)), onLongPress_(std::move(onLongPress)) {
        setCursor(Qt::PointingHandCursor);
        hold_.setSingleShot(true);
        hold_.setInterval(kLongPressMs);
        // The flag is set before the callback, so that the release ending this hold is not taken
        // for a click.
        QObject::connect(&hold_, &QTimer::timeout, this, [this] {
            longPressed_ = true;
            onLongPress_();
        });
    }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::RightButton) {
            onLongPress_();
            return;
        }
        if (e->button() != Qt::LeftButton) return;
        longPressed_ = false;
        hold_.start();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        // Read before stop(), which would make every release look held. A release after 300 ms
        // finds the timer running and counts as a click; after 700 ms the timer has fired and the
        // menu was called for instead. The button has to be released inside the row, so dragging
        // off it cancels the click.
        const bool wasHeld = longPressed_ || !hold_.isActive();
        hold_.stop();
        if (!wasHeld && rect().contains(e->position().toPoint())) onTap_();
    }

private:
    std::function<void()> onTap_;
    std::function<void()> onLongPress_;
    QTimer hold_;
    bool longPressed_ = false;
};

QPushButton* flatButton(QWidget* parent, const QString& name, const QString& text, const QString& color) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(48);
    b->setStyleSheet(QStringLiteral("QPushButton{border:none;background:white;color:%1;font-size:15px;}"
                                    "QPushButton:hover{background:#F7F8FA;}")
                         .arg(color));
    return b;
}

// The long-press menu: the group's header and 进入群聊, 群详情 and 退出群聊.
class GroupMenuSheet : public WindowCard {
public:
    // The choices start at 1, so that 0, the initial choice_, means that no entry was picked.
    enum Choice { Enter = 1, Details, Quit };

    GroupMenuSheet(QWidget* context, const Group& group)
        : WindowCard(context, Options{.cardWidth = 360, .cardName = QStringLiteral("groupMenuSheet")}) {
        setObjectName(QStringLiteral("groupMenu"));
        auto* col = new QVBoxLayout(card());
        col->setContentsMargins(0, 16, 0, 8);
        col->setSpacing(0);
        auto* head = new QHBoxLayout;
        head->setContentsMargins(20, 0, 20, 12);
        head->setSpacing(12);
        head->addWidget(new GroupAvatar(group.faceUrl, 44, card()));
        auto* names = new QVBoxLayout;
        QLabel* name = DialogParts::plainLabel(card(), QStringLiteral("groupMenuName"),
                                               DesktopGroupsPage::shownName(group),
                                               QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
        // An explicit minimum lets the label shrink below the width of its text, so a long name
        // does not push the layout wider.
        name->setMinimumWidth(1);
        names->addWidget(name);
        names->addWidget(DialogParts::plainLabel(card(), QStringLiteral("groupMenuCount"),
                                                 QString::number(group.memberCount) + QStringLiteral("人"),
                                                 QStringLiteral("font-size:13px;color:#8A8A8A;")));
        head->addLayout(names, 1);
        col->addLayout(head);
        const QList<std::tuple<QString, QString, QString, int>> entries{
            {QStringLiteral("groupMenuEnter"), QStringLiteral("进入群聊"), QStringLiteral("#1A1A1A"), Enter},
            {QStringLiteral("groupMenuDetails"), QStringLiteral("群详情"), QStringLiteral("#1A1A1A"), Details},
            {QStringLiteral("groupMenuQuit"), QStringLiteral("退出群聊"), QStringLiteral("#FA5151"), Quit},
        };
        for (const auto& [objectName, text, color, choice] : entries) {
            QPushButton* b = flatButton(card(), objectName, text, color);
            col->addWidget(b);
            // The choice is stored before finish(true), because the listener in openGroupMenu
            // reads choice() when finished arrives. c is a copy, since the loop's binding is gone
            // by the time of a click.
            connect(b, &QPushButton::clicked, this, [this, c = choice] {
                choice_ = c;
                finish(true);
            });
        }
    }
    int choice() const { return choice_; }

private:
    int choice_ = 0;
};

// "退出群聊 <name> ？" with 取消 and a red 退出.
class QuitGroupDialog : public WindowCard {
public:
    QuitGroupDialog(QWidget* context, const QString& name)
        : WindowCard(context, Options{.cardWidth = 360, .cardName = QStringLiteral("quitGroupCard")}) {
        setObjectName(QStringLiteral("quitGroupDialog"));
        auto* col = new QVBoxLayout(card());
        col->setContentsMargins(24, 24, 24, 20);
        col->setSpacing(20);
        auto* text = new QLabel(card());
        text->setObjectName(QStringLiteral("quitGroupText"));
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        // The label renders rich text, so the name is escaped: angle brackets or an ampersand in
        // it show as typed instead of being read as markup.
        text->setText(QStringLiteral("<b>退出群聊</b> ") + name.toHtmlEscaped() + QStringLiteral(" ？"));
        text->setStyleSheet(QStringLiteral("font-size:15px;color:#1A1A1A;"));
        col->addWidget(text);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("取消"), card());
        cancel->setObjectName(QStringLiteral("quitGroupCancel"));
        auto* quit = new QPushButton(QStringLiteral("退出"), card());
        quit->setObjectName(QStringLiteral("quitGroupConfirm"));
        for (QPushButton* b : {cancel, quit}) {
            b->setCursor(Qt::PointingHandCursor);
            b->setFixedSize(88, 36);
        }
        cancel->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #E5E5E5;border-radius:6px;background:white;"
                                             "color:#1A1A1A;font-size:14px;}"));
        quit->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:6px;background:#FA5151;color:white;"
                                           "font-size:14px;}"));
        buttons->addWidget(cancel);
        buttons->addWidget(quit);
        col->addLayout(buttons);
        connect(cancel, &QPushButton::clicked, this, [this] { finish(false); });
        connect(quit, &QPushButton::clicked, this, [this] { finish(true); });
    }
};

}  // namespace

// Builds the controls for the mode the page is in. userId_ is dereferenced wherever isCommonMode()
// holds, so that mode requires a user ID. back_ and banner_ are created only there, which is why
// the later code tests back_ before using it.
DesktopGroupsPage::DesktopGroupsPage(ProviderContainer* container, std::optional<QString> userId, QString userName,
                                     QWidget* parent)
    : QWidget(parent), container_(container), userId_(std::move(userId)), userName_(std::move(userName)) {
    setObjectName(QStringLiteral("desktopGroupsPage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#desktopGroupsPage{background:#F5F5F5;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setFixedHeight(56);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 16, 0);
    barRow->setSpacing(8);
    if (isCommonMode()) {
        back_ = new QPushButton(QStringLiteral("‹"), bar);
        back_->setObjectName(QStringLiteral("groupsBack"));
        back_->setToolTip(QStringLiteral("返回"));
        back_->setFixedSize(32, 32);
        back_->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:24px;background:transparent;}"));
        back_->hide();
        barRow->addWidget(back_);
        connect(back_, &QPushButton::clicked, this, [this] {
            if (Router* router = Router::of(this); router && router->canPop()) router->pop();
        });
    }
    const QString title = isCommonMode() ? QStringLiteral("与") + userName_ + QStringLiteral("的共同群聊")
                                         : QStringLiteral("群聊");
    barRow->addWidget(DialogParts::plainLabel(bar, QStringLiteral("groupsTitle"), title,
                                              QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;")),
                      1);
    if (!isCommonMode()) {
        auto* refresh = new QPushButton(QStringLiteral("刷新"), bar);
        refresh->setObjectName(QStringLiteral("groupsRefresh"));
        refresh->setCursor(Qt::PointingHandCursor);
        refresh->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#0093FF;font-size:14px;"
                                              "background:transparent;}"));
        barRow->addWidget(refresh);
        connect(refresh, &QPushButton::clicked, this, [this] {
            if (container_) container_->read(groupsProvider)->refresh();
        });
    }
    col->addWidget(bar);

    if (isCommonMode()) {
        banner_ = DialogParts::plainLabel(this, QStringLiteral("groupsBanner"), QString(),
                                          QStringLiteral("font-size:13px;color:#8A8A8A;padding:0 16px 6px 16px;"));
        col->addWidget(banner_);
    }

    const ClearableSearchRow searchRow =
        clearableSearchRow(this, QStringLiteral("groupsSearch"), QStringLiteral("搜索群聊"));
    search_ = searchRow.field;
    clear_ = searchRow.clear;
    col->addLayout(searchRow.row);

    body_ = new QStackedWidget(this);
    stateView_ = new QWidget(body_);
    auto* stateCol = new QVBoxLayout(stateView_);
    stateCol->addStretch(1);
    stateSpinner_ = new Spinner(QColor(0x00, 0x93, 0xFF), 28, stateView_);
    stateCol->addWidget(stateSpinner_, 0, Qt::AlignHCenter);
    stateLabel_ = DialogParts::plainLabel(stateView_, QStringLiteral("groupsStateText"), QString(),
                                          QStringLiteral("font-size:14px;color:#8A8A8A;"));
    stateLabel_->setWordWrap(true);
    stateLabel_->setAlignment(Qt::AlignCenter);
    stateCol->addWidget(stateLabel_, 0, Qt::AlignHCenter);
    retry_ = new QPushButton(QStringLiteral("重试"), stateView_);
    retry_->setObjectName(QStringLiteral("groupsRetry"));
    stateCol->addWidget(retry_, 0, Qt::AlignHCenter);
    stateCol->addStretch(1);
    body_->addWidget(stateView_);
    scroll_ = new QScrollArea(body_);
    scroll_->setObjectName(QStringLiteral("groupsList"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* listHost = new QWidget(scroll_);
    listHost->setObjectName(QStringLiteral("groupsListHost"));
    listHost->setStyleSheet(QStringLiteral("#groupsListHost{background:#F5F5F5;}"));
    listColumn_ = new QVBoxLayout(listHost);
    listColumn_->setContentsMargins(16, 0, 16, 16);
    listColumn_->setSpacing(8);
    // This stretch is permanent: clearList leaves it in place, and rows are inserted before it, so
    // a short list stays at the top.
    listColumn_->addStretch(1);
    scroll_->setWidget(listHost);
    body_->addWidget(scroll_);
    col->addWidget(body_, 1);

    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { onScroll(); });
    // A window made taller can leave the end of the list in view.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { pageIfUnfilled(); });
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (!container_) return;
        if (isCommonMode()) container_->read(commonGroupsProvider)->loadCommonGroups(*userId_);
        else container_->read(groupsProvider)->refresh();
    });

    if (container_) {
        if (isCommonMode()) {
            container_->watch(commonGroupsProvider, this, [this](CommonGroupsNotifier*) { rebuild(); });
            // textEdited fires for typing only, not for setText or clear. Setting the field from
            // code therefore starts no search, and the clear button has to reset the provider
            // itself.
            connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
                if (container_) container_->read(commonGroupsProvider)->searchGroups(text);
            });
            connect(clear_, &QPushButton::clicked, this, [this] {
                search_->clear();
                if (container_) container_->read(commonGroupsProvider)->searchGroups(QString());
            });
        } else {
            GroupsNotifier* groups =
                container_->watch(groupsProvider, this, [this](GroupsNotifier*) { rebuild(); });
            // The keyword outlives the page; the field shows the one that filters the list.
            search_->setText(groups->state().searchKeyword);
            connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
                if (container_) container_->read(groupsProvider)->search(text);
            });
            connect(clear_, &QPushButton::clicked, this, [this] {
                search_->clear();
                if (container_) container_->read(groupsProvider)->clearSearch();
            });
        }
    }
    // The first rebuild shows what the provider already holds. Loading and the back button's
    // visibility follow after the next frame; the button stays hidden when there is no router or
    // nothing to pop.
    rebuild();
    afterNextFrame(this, [this] {
        if (back_) {
            Router* router = Router::of(this);
            back_->setVisible(router && router->canPop());
        }
        if (!container_) return;
        if (isCommonMode()) container_->read(commonGroupsProvider)->loadCommonGroups(*userId_);
        else container_->read(groupsProvider)->loadGroups();
    });
}

QString DesktopGroupsPage::shownName(const Group& group) {
    return group.groupName.isEmpty() ? group.groupID : group.groupName;
}

// Splits the groups by role in one pass, keeping their order within a section; a role other than
// owner or admin falls into the joined section, and empty sections are left out. For A (admin), B
// (owner), C (admin) the result is the owned section with B, then the managed one with A and C.
QList<DesktopGroupsPage::Section> DesktopGroupsPage::buildSections(const QList<Group>& groups) {
    QList<Group> owned, managed, joined;
    for (const Group& g : groups) {
        if (g.role == GroupRoleType::owner) owned.append(g);
        else if (g.role == GroupRoleType::admin) managed.append(g);
        else joined.append(g);
    }
    QList<Section> out;
    if (!owned.isEmpty()) out.append({QStringLiteral("我创建的群聊"), owned});
    if (!managed.isEmpty()) out.append({QStringLiteral("我管理的群聊"), managed});
    if (!joined.isEmpty()) out.append({QStringLiteral("我加入的群聊"), joined});
    return out;
}

// Lets a tap through unless the last accepted one is less than kTapGuardMs old. Refused taps do
// not move lastTapMs_, so steady tapping cannot hold the guard shut. openGroupChat and
// openGroupMenu share the one timestamp, so a tap accepted by either counts against the other.
bool DesktopGroupsPage::passTapGuard() {
    const qint64 now = Clock::instance().nowMs();
    if (lastTapMs_ && now - *lastTapMs_ < kTapGuardMs) return false;
    lastTapMs_ = now;
    return true;
}

QString DesktopGroupsPage::stateText() const {
    return body_->currentWidget() == stateView_ ? stateLabel_->text() : QString();
}

// Sets all three parts each time, so nothing is left from an earlier state. The callers use three
// forms: spinner alone, message with retry, or message alone. An empty text hides the label, so it
// takes no room beside the spinner.
void DesktopGroupsPage::showState(const QString& text, bool spinner, bool retry) {
    stateSpinner_->setVisible(spinner);
    stateLabel_->setText(text);
    stateLabel_->setVisible(!text.isEmpty());
    retry_->setVisible(retry);
    body_->setCurrentWidget(stateView_);
}

// Takes items from the front until only the closing stretch is left; with three rows that is four
// items and three turns. takeAt gives up the layout item, which must be deleted here, but not the
// widget it holds. The widget is hidden and detached now and deleted later, so a row whose handler
// is still running outlives this call.
void DesktopGroupsPage::clearList() {
    while (listColumn_->count() > 1) {
        QLayoutItem* item = listColumn_->takeAt(0);
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

// The list is emptied before either branch, so the early returns to showState leave no old rows
// behind and the inserts can count from 0.
void DesktopGroupsPage::rebuild() {
    if (!container_) return;
    clearList();
    if (isCommonMode()) rebuildCommon();
    else rebuildJoined();
}

void DesktopGroupsPage::rebuildJoined() {
    const GroupsState state = container_->read(groupsProvider)->state();
    // A load empties the keyword: the field follows, so it never shows a
    // keyword that no longer filters the list.
    if (search_->text() != state.searchKeyword) search_->setText(state.searchKeyword);
    clear_->setVisible(!state.searchKeyword.isEmpty());
    // The spinner and the error take over only when there are no groups; during a reload, or after
    // a failed one, the groups already held stay on screen.
    if (state.isLoading && state.groups.isEmpty()) return showState(QString(), true, false);
    if (state.error && state.groups.isEmpty()) return showState(*state.error, false, true);
    const QList<Group> shown = state.filteredGroups();
    if (shown.isEmpty())
        return showState(state.searchKeyword.isEmpty() ? QStringLiteral("暂无群聊") : QStringLiteral("未找到相关群聊"),
                         false, false);
    int index = 0;
    for (const Section& section : buildSections(shown)) {
        // Header and card are created without a parent, and the list's layout adopts them on
        // insertion. index runs over both, so two sections fill positions 0 to 3.
        QLabel* header = DialogParts::plainLabel(
            nullptr, QStringLiteral("groupsSectionHeader"),
            section.title + QStringLiteral(" (") + QString::number(section.groups.size()) + QStringLiteral(")"),
            QStringLiteral("font-size:13px;color:#8A8A8A;padding-top:8px;"));
        listColumn_->insertWidget(index++, header);
        auto* card = new QFrame;
        card->setObjectName(QStringLiteral("groupsSectionCard"));
        card->setStyleSheet(QStringLiteral("#groupsSectionCard{background:white;border-radius:10px;}"));
        auto* cardCol = new QVBoxLayout(card);
        cardCol->setContentsMargins(0, 0, 0, 0);
        cardCol->setSpacing(0);
        for (int i = 0; i < section.groups.size(); ++i) {
            if (i > 0) {
                auto* divider = new QFrame(card);
                divider->setFixedHeight(1);
                // 68 is the row's left margin of 16, the avatar's 40 and the spacing of 12, so the
                // line starts under the name; change it together with groupRow.
                divider->setStyleSheet(QStringLiteral("background:#F0F0F0;margin-left:68px;"));
                cardCol->addWidget(divider);
            }
            cardCol->addWidget(groupRow(section.groups[i], false));
        }
        listColumn_->insertWidget(index++, card);
    }
    body_->setCurrentWidget(scroll_);
}

// Fills the shared list from the pages loaded so far. Unlike in rebuildJoined, a running load or
// an error replaces groups already listed.
void DesktopGroupsPage::rebuildCommon() {
    const CommonGroupsState state = container_->read(commonGroupsProvider)->state();
    const bool any = !state.commonGroups.isEmpty();
    banner_->setVisible(any);
    banner_->setText(QStringLiteral("共找到") + QString::number(state.totalCount) + QStringLiteral("个共同群聊"));
    clear_->setVisible(any && state.commonGroups.size() < state.totalCount);
    if (state.isLoading) return showState(QString(), true, false);
    if (state.error) return showState(*state.error, false, true);
    // An empty list is final only when no page is left. Otherwise the code goes on to show the
    // trailing row, and pageIfUnfilled can ask for the next page.
    if (!any && !state.hasMore) return showState(QStringLiteral("暂无共同群聊"), false, false);
    int index = 0;
    for (const Group& group : state.commonGroups) listColumn_->insertWidget(index++, groupRow(group, true));
    if (state.hasMore) {
        auto* trailing = new QWidget;
        trailing->setObjectName(QStringLiteral("groupsTrailingRow"));
        trailing->setFixedHeight(48);
        auto* row = new QHBoxLayout(trailing);
        if (state.isLoadingMore) row->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 20, trailing), 0, Qt::AlignCenter);
        listColumn_->insertWidget(index++, trailing);
        // A page that does not fill the view gives no scroll to page on:
        // look again once the rows are laid out.
        QTimer::singleShot(0, this, [this] { pageIfUnfilled(); });
    }
    body_->setCurrentWidget(scroll_);
}

// Builds a row without a parent; the caller's layout adopts it. Both handlers capture the group by
// value, because they run long after the state it came from is gone. ownCard gives the row its own
// white background; in a section it is transparent and the section's card shows through.
QWidget* DesktopGroupsPage::groupRow(const Group& group, bool ownCard) {
    auto* row = new GroupRow(
        nullptr, [this, group] { openGroupChat(group); }, [this, group] { openGroupMenu(group); });
    row->setObjectName(QStringLiteral("groupRow"));
    row->setProperty("groupID", group.groupID);
    row->setFixedHeight(64);
    row->setStyleSheet(ownCard ? QStringLiteral("#groupRow{background:white;border-radius:10px;}")
                               : QStringLiteral("#groupRow{background:transparent;}"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    auto* avatar = new GroupAvatar(group.faceUrl, 40, row);
    layout->addWidget(avatar);
    QLabel* name = DialogParts::plainLabel(row, QStringLiteral("groupRowName"), QString(),
                                           QStringLiteral("font-size:15px;color:#1A1A1A;"));
    const QString text = shownName(group).trimmed() + QStringLiteral("(") + QString::number(group.memberCount) +
                         QStringLiteral(")");
    name->setText(text);
    name->setMinimumWidth(1);
    layout->addWidget(name, 1);
    // The children pass mouse events on, since GroupRow itself must see both press and release to
    // time a hold.
    for (QWidget* w : std::initializer_list<QWidget*>{avatar, name}) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

// Opens the group's chat once its conversation is ready. The group is taken by value, because the
// coroutine can outlive the call that started it.
QCoro::Task<> DesktopGroupsPage::openGroupChat(Group group) {
    if (!passTapGuard() || !container_) co_return;
    QPointer<ProviderContainer> holders = container_;
    holders->read(groupMembersProvider, group.groupID)->loadMembers(group.groupID, true);
    // The group ID 42 gives group_42, and the same string then serves for the conversation, the
    // current chat and the route.
    const QString conversationID = QStringLiteral("group_") + group.groupID;
    const CallGuard guard(this);
    const bool ready = co_await holders->read(conversationProvider)->ensureConversationExists(conversationID);
    if (!guard || !holders) co_return;
    if (!ready) {
        ToastUtils::showCenterToast(this, QStringLiteral("打开群聊失败，请重试"));
        co_return;
    }
    holders->read(currentChatConversationProvider)->setConversationId(conversationID);
    QPointer<Router> router = Router::of(this);
    // When reachOpenChat returns true nothing more is done. Otherwise the stack is popped to its
    // bottom page and the chat pushed on top, so going back leads there rather than through older
    // pages. The pops may take this page away, so from here on the code uses locals only.
    if (!router || reachOpenChat(*router, chatLocation(conversationID))) co_return;
    while (router->canPop()) router->pop();
    router->push(chatLocation(conversationID));
}

void DesktopGroupsPage::openGroupMenu(const Group& group) {
    if (!passTapGuard()) return;
    auto* sheet = new GroupMenuSheet(this, group);
    sheet->present();
    // choice() is read inside the signal, while the sheet that sends it still exists. A dismissed
    // menu reports false and ends here; a chosen entry carries on with the group captured when the
    // menu opened.
    connect(sheet, &WindowCard::finished, this, [this, sheet, group](bool chosen) {
        if (!chosen) return;
        switch (sheet->choice()) {
        case GroupMenuSheet::Enter:
            openGroupChat(group);
            break;
        case GroupMenuSheet::Details:
            ToastUtils::showCenterToast(this, QStringLiteral("群详情功能开发中"));
            break;
        case GroupMenuSheet::Quit:
            confirmQuit(group);
            break;
        default:
            break;
        }
    });
}

// Quits the group only after the dialog reports a yes. It stops without a message if the page or
// the container is gone, if the signal brought no value, or if the user cancelled.
QCoro::Task<> DesktopGroupsPage::confirmQuit(Group group) {
    QPointer<WindowCard> dialog = new QuitGroupDialog(this, shownName(group));
    dialog->present();
    const CallGuard guard(this);
    const auto answer = co_await awaitSignal(dialog.data(), &WindowCard::finished);
    if (!guard || !answer || !*answer || !container_) co_return;
    const bool quit = co_await container_->read(groupsProvider)->quitGroup(group.groupID);
    if (!guard) co_return;
    ToastUtils::showCenterToast(this, quit ? QStringLiteral("已退出群聊") : QStringLiteral("退出失败"));
}

// Loads the next page when the scroll position comes within kPagingDistance of the end. A list
// without a scroll range has value and maximum both 0, which passes this test, and pageIfUnfilled
// relies on that. pagingPending_ covers a request from this page, isLoadingMore one that the
// provider reports.
void DesktopGroupsPage::onScroll() {
    if (!isCommonMode() || pagingPending_ || !container_ || body_->currentWidget() != scroll_) return;
    QScrollBar* bar = scroll_->verticalScrollBar();
    if (bar->value() < bar->maximum() - kPagingDistance) return;
    const CommonGroupsState state = container_->read(commonGroupsProvider)->state();
    if (!state.hasMore || state.isLoadingMore) return;
    loadMore();
}

void DesktopGroupsPage::pageIfUnfilled() {
    // Only found groups still waiting to be shown can fill the view.
    if (!isCommonMode() || !container_) return;
    const CommonGroupsState& state = container_->read(commonGroupsProvider)->state();
    // With 3 of 12 groups listed the page asks for more; with 12 of 12 it stops even if hasMore is
    // set. Going through onScroll applies its distance and pending checks too.
    if (state.commonGroups.size() < state.totalCount) onScroll();
}

QCoro::Task<> DesktopGroupsPage::loadMore() {
    // Set before the wait, so that scroll signals arriving during it start no second request. The
    // reset touches a member and therefore comes after the guard check.
    pagingPending_ = true;
    const CallGuard guard(this);
    co_await container_->read(commonGroupsProvider)->loadMore();
    if (!guard) co_return;
    pagingPending_ = false;
}

}  // namespace velora
