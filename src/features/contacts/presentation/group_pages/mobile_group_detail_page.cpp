/*
 * Turns the desktop group detail page into a phone-style one by putting an app bar on top and
 * supplying its own notice, settings and quit pieces. What it shows comes from groupDetailProvider
 * and groupMembersProvider, and click handlers read them again instead of trusting what was drawn.
 * Other pages are opened on the outermost router, while going back pops the nearest one. Quitting
 * takes two questions, GroupQuitSheet for the fate of the history and then a confirm dialog,
 * before the service is called.
 */
#include "features/contacts/presentation/group_pages/mobile_group_detail_page.h"

#include "shared/services/page_locations.h"
#include "features/contacts/presentation/group_pages/group_detail_parts.h"
#include "features/contacts/presentation/providers/group_detail_provider.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/contacts/presentation/widgets/group_notification_views.h"
#include "platform/async/liveness.h"
#include "platform/router/location.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace velora {

namespace {

const QString kGreyText = QStringLiteral("font-size:13px;color:#999;background:transparent;");

// A missing error and an empty one both lead to the fallback, so the toast is not left blank.
QString errorOr(const std::optional<QString>& error, const QString& fallback) {
    return error && !error->isEmpty() ? *error : fallback;
}

// Pixel width that the notice is wrapped for. It is a fixed value because the label has not been
// laid out yet when its text is computed.
constexpr int kNoticeWidth = 300;
// Counted in UTF-16 units. It bounds the cost of a very long notice: halving 512 units takes at
// most 9 measurements per line.
constexpr qsizetype kMaxLineUnits = 512;

// The text as it wraps at `width`, cut after two lines with "…".
QString firstTwoLines(const QString& text, const QFontMetrics& fm, int width) {
    // Breaks at newlines and otherwise after the last unit that fits, without regard to words.
    // With room to spare, "ab\ncd\nef" gives the lines "ab" and "cd"; "ef" is left over, so the
    // result ends in "cd…".
    QStringList lines;
    QString rest = text;
    while (!rest.isEmpty() && lines.size() < 2) {
        const qsizetype newline = rest.indexOf(QLatin1Char('\n'));
        const qsizetype paragraphSize = newline < 0 ? rest.size() : newline;
        // No line holds more than a bounded prefix; the longest prefix that
        // fits (one unit at least) is found by halving.
        const QString paragraph = rest.left(std::min(paragraphSize, kMaxLineUnits));
        qsizetype fit = paragraph.size();
        if (fit > 1 && fm.horizontalAdvance(paragraph) > width) {
            // A prefix of "overflows" units is known to be too wide, one of "fits" units is taken
            // to fit. With 10 units of which 6 fit, the middles 5, 7 and 6 move the pair from 1/10
            // to 5/10, 5/7 and 6/7, and 6 is kept. Starting at 1 means that each line uses up at
            // least one unit, so the outer loop ends even for a tiny width.
            qsizetype fits = 1, overflows = fit;
            while (overflows - fits > 1) {
                const qsizetype middle = (fits + overflows) / 2;
                (fm.horizontalAdvance(paragraph.left(middle)) > width ? overflows : fits) = middle;
            }
            fit = fits;
        }
        lines.append(paragraph.left(fit));
        // A cut line leaves the rest of its paragraph for the next one. A complete line skips its
        // newline too, so an empty paragraph still moves the text forward and yields an empty
        // line.
        rest = fit < paragraphSize ? rest.mid(fit) : (newline < 0 ? QString() : rest.mid(newline + 1));
    }
    // Text left over means that the loop stopped at two lines, so there is a last line to shorten.
    // Units are dropped from it until the ellipsis fits as well.
    if (!rest.isEmpty()) {
        QString& last = lines.last();
        const QString ellipsis = QStringLiteral("…");
        while (!last.isEmpty() && fm.horizontalAdvance(last + ellipsis) > width) last.chop(1);
        last += ellipsis;
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// While the base constructor runs, the object is not yet a MobileGroupDetailPage and virtual calls
// made there reach the base versions. Whatever depends on this class has to wait for the body
// below.
MobileGroupDetailPage::MobileGroupDetailPage(ProviderContainer* container, QString groupID, QWidget* parent)
    : DesktopGroupDetailPage(container, std::move(groupID), parent) {
    setObjectName(QStringLiteral("mobileGroupDetailPage"));
    avatarProgress_ = true;
    setStyleSheet(QStringLiteral("#mobileGroupDetailPage{background:#F5F6F7;}"));
    QPushButton* back = nullptr;
    QWidget* bar = DialogParts::appBar(this, QStringLiteral("群聊详情"), QStringLiteral("groupDetailBack"),
                                       QStringLiteral("groupDetailTitle"), &back);
    // Kept for updateTitle(), which leaves the bar alone as long as this is null.
    title_ = bar->findChild<QLabel*>(QStringLiteral("groupDetailTitle"));
    connect(back, &QPushButton::clicked, this, [this] {
        if (Router* router = Router::of(this)) router->pop();
    });
    // Relies on the base class having installed a vertical box layout; with another kind of layout
    // the cast would be invalid. Position 0 puts the bar above everything built so far.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
    // The panel drew itself before this page's own pieces existed.
    rebuild();
}

QString MobileGroupDetailPage::title() const { return title_ ? title_->text() : QString(); }

// A count of zero, be it from a missing container, a lost membership or a list not loaded yet,
// gives the bare title. With 12 members the title reads "群聊详情（12）".
void MobileGroupDetailPage::updateTitle() {
    // A user who left keeps the list read while still in the group; it no longer counts.
    const qsizetype count =
        container_ && isMember() ? container_->read(groupMembersProvider, groupID())->state().members.size() : 0;
    if (title_)
        title_->setText(count == 0 ? QStringLiteral("群聊详情") : QStringLiteral("群聊详情（%1）").arg(count));
}

QWidget* MobileGroupDetailPage::buildNonMember(QWidget* parent) {
    QLabel* text = DialogParts::plainLabel(parent, QStringLiteral("groupNotMember"), QStringLiteral("你已不在群聊中"),
                                           QStringLiteral("font-size:14px;color:#999;"));
    text->setAlignment(Qt::AlignCenter);
    text->setContentsMargins(0, 24, 0, 24);
    return text;
}

// The handler reads the group again at the click, because the notice may have changed since the
// row was drawn. A manager gets the editor even for an empty notice; for other members an empty
// notice makes the click do nothing.
void MobileGroupDetailPage::addNoticeSection(QWidget* card, QVBoxLayout* layout, const Group& group, bool) {
    QPushButton* row = GroupDetailParts::arrowRow(card, QStringLiteral("groupNoticeRow"), QStringLiteral("群公告"));
    connect(row, &QPushButton::clicked, this, [this] {
        if (!container_) return;
        const std::optional<Group> group = container_->read(groupDetailProvider, groupID())->state().group;
        const QString notice = group ? group->notification : QString();
        if (isManager()) {
            editNotification();
        } else if (!notice.isEmpty()) {
            (new GroupNoticePreview(this, notice))->present();
        }
    });
    layout->addWidget(row);
    if (group.notification.isEmpty()) return;
    auto* text = new QLabel(card);
    text->setObjectName(QStringLiteral("groupNoticeText"));
    text->setStyleSheet(kGreyText);
    text->setContentsMargins(4, 0, 4, 12);
    // Applies the style sheet now, so that font() returns the 13 pixel font measured below.
    // Otherwise the lines would be cut for the default font.
    text->ensurePolished();
    // Markup in a notice is shown as typed, and the line break put in by firstTwoLines() is kept;
    // rich text would swallow it.
    text->setTextFormat(Qt::PlainText);
    text->setText(firstTwoLines(group.notification, QFontMetrics(text->font()), kNoticeWidth));
    layout->addWidget(text);
}

// The row's click handler drops the returned task. That works because a QCoro task starts at once
// and runs on when its handle is destroyed.
QCoro::Task<> MobileGroupDetailPage::editNotification() {
    if (!container_) co_return;
    const std::optional<Group> group = container_->read(groupDetailProvider, groupID())->state().group;
    const QString notice = group ? group->notification : QString();
    const QString id = groupID();
    // A saved notice reaches the page through the group's state.
    co_await EditGroupNotificationSheet::show(this, id, notice);
}

// The outermost router is asked because this page may itself sit in a nested navigator, where the
// chat page would open in the wrong place.
void MobileGroupDetailPage::addLeadingSettingsRows(QWidget* card, QVBoxLayout* layout) {
    QPushButton* enter = GroupDetailParts::arrowRow(card, QStringLiteral("groupEnterChat"), QStringLiteral("进入群聊"));
    // The group's chat page already on the stack is reached, never a second one pushed.
    connect(enter, &QPushButton::clicked, this, [this] {
        if (Router* router = GroupDetailParts::mainRouter(this))
            pushChat(*router, chatLocation(QStringLiteral("group_") + groupID()));
    });
    layout->addWidget(enter);
    layout->addWidget(GroupDetailParts::divider(card));
}

void MobileGroupDetailPage::addExtraSwitches(QWidget* card, QVBoxLayout* layout) {
    if (!container_) return;
    const std::optional<GroupMember> me = container_->read(groupMembersProvider, groupID())->state().myMemberInfo;
    // Without an own member record the permission is unknown and the switch is left out. The
    // divider is added after this test, so no stray line remains.
    if (!me || !me->hasAdminPermission()) return;
    const bool banned = container_->read(groupDetailProvider, groupID())->state().isBanAddStrangers;
    layout->addWidget(GroupDetailParts::divider(card));
    // The state shown is the one read while drawing. The click handler tests the container again,
    // since it may run long after the test above.
    layout->addWidget(GroupDetailParts::switchRow(card, QStringLiteral("groupBanAddStrangers"),
                                                  QStringLiteral("禁止添加群成员"), banned, [this] {
                                                      if (container_)
                                                          container_->read(groupDetailProvider, groupID())
                                                              ->toggleBanAddStrangers(groupID());
                                                  }));
}

// Does nothing if the page is not inside a router.
void MobileGroupDetailPage::push(const QString& location) {
    if (Router* router = GroupDetailParts::mainRouter(this)) router->push(location);
}

void MobileGroupDetailPage::openManagePage() {
    push(buildLocation(QStringLiteral("/group_manage/:groupID"), {{QStringLiteral("groupID"), groupID()}}));
}

// The history page is addressed by conversation and not by group: group 42 is passed as
// "group_42".
void MobileGroupDetailPage::openChatHistory() {
    push(buildLocation(QStringLiteral("/chat_history/:conversationID"),
                       {{QStringLiteral("conversationID"), QStringLiteral("group_") + groupID()}}));
}

void MobileGroupDetailPage::confirmQuitGroup() {
    if (!container_) return;
    const std::optional<Group> group = container_->read(groupDetailProvider, groupID())->state().group;
    const QString name = group && !group->groupName.isEmpty() ? group->groupName : groupID();
    auto* sheet = new GroupQuitSheet(this, name);
    // The choice is read from the sheet inside its own signal and passed on by value, so the next
    // dialog does not depend on the sheet staying alive. A cancelled sheet ends the quit here.
    connect(sheet, &GroupQuitSheet::finished, this, [this, sheet, name](bool confirmed) {
        if (confirmed) showFinalQuitDialog(name, sheet->deletesConversation());
    });
    sheet->present();
}

// Parameters are values because they are read after suspensions. The second question spells out
// what was chosen on the sheet, and nothing is sent to the service before it is confirmed.
QCoro::Task<> MobileGroupDetailPage::showFinalQuitDialog(QString groupName, bool deleteConversation) {
    const CallGuard guard(this);
    const QString message = (deleteConversation ? QStringLiteral("退出后将删除聊天记录，确定要退出群聊 ")
                                                : QStringLiteral("退出后将保留聊天记录，确定要退出群聊 ")) +
                            groupName + QStringLiteral(" 吗？");
    const QString title = QStringLiteral("确认退出");
    // The title doubles as the label of the confirming action.
    const std::optional<bool> confirmed = co_await DialogUtil::showConfirmDialog(this, title, message, title, true);
    if (!guard.ok() || !confirmed.value_or(false) || !container_) co_return;
    const QString id = groupID();
    QCoro::Task<GroupActionResult> quit =
        container_->read(groupDetailProvider, id)->quitGroupWithOptions(deleteConversation, id);
    const GroupActionResult result = co_await std::move(quit);
    if (!guard.ok()) co_return;
    // A refusal leaves the user on the page with the reason in a toast; only success goes on to
    // navigate.
    if (!result.first) {
        ToastUtils::showCenterToast(this, errorOr(result.second, QStringLiteral("退出失败")));
        co_return;
    }
    // Shown before leaving, while this page is still there to serve as the context.
    ToastUtils::showCenterToast(this, deleteConversation ? QStringLiteral("已退出群组并删除会话")
                                                         : QStringLiteral("已退出群组"));
    // With the conversation deleted, the page underneath could be its chat, so the user is taken
    // to the list. With the history kept, going back one page is enough.
    if (deleteConversation) {
        goToConversationList();
    } else if (Router* router = Router::of(this)) {
        router->pop();
    }
}

// ---- GroupQuitSheet

GroupQuitSheet::GroupQuitSheet(QWidget* context, const QString& groupName)
    : WindowCard(context, Options{.cardWidth = 420, .atBottom = true, .cardName = QStringLiteral("quitSheetCard")}) {
    setObjectName(QStringLiteral("groupQuitSheet"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(20, 18, 20, 14);
    col->setSpacing(12);
    QLabel* title = DialogParts::plainLabel(card(), QStringLiteral("quitSheetTitle"),
                                            QStringLiteral("退出群聊 ") + groupName,
                                            QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;"));
    title->setAlignment(Qt::AlignCenter);
    col->addWidget(title);
    col->addWidget(GroupDetailParts::divider(card()));
    keep_ = GroupDetailParts::keepHistoryBox(card(), &mark_);
    col->addWidget(keep_);
    col->addWidget(DialogParts::plainLabel(card(), QString(), QStringLiteral("退出后仍可在会话列表查看历史消息"),
                                           QStringLiteral("font-size:12px;color:#999;")));
    confirm_ = new QPushButton(QStringLiteral("确认退出"), card());
    confirm_->setObjectName(QStringLiteral("quitSheetConfirm"));
    confirm_->setFixedHeight(44);
    confirm_->setCursor(Qt::PointingHandCursor);
    confirm_->setStyleSheet(
        QStringLiteral("QPushButton{border:none;border-radius:8px;background:#FF4D4F;color:white;font-size:15px;}"));
    col->addWidget(confirm_);
    cancel_ = new QPushButton(QStringLiteral("取消"), card());
    cancel_->setObjectName(QStringLiteral("quitSheetCancel"));
    cancel_->setFixedHeight(40);
    cancel_->setCursor(Qt::PointingHandCursor);
    cancel_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#666;font-size:15px;}"));
    col->addWidget(cancel_);
    // The mark comes from keepHistoryBox() without a look, so it is painted once here before the
    // first click.
    redrawBox();
    connect(keep_, &QPushButton::clicked, this, [this] {
        deleteConversation_ = !deleteConversation_;
        redrawBox();
    });
    connect(confirm_, &QPushButton::clicked, this, [this] { finish(true); });
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
}

// The tick means keeping the history while the flag means deleting it, hence the negation: a false
// flag draws the tick.
void GroupQuitSheet::redrawBox() { GroupDetailParts::paintKeepMark(mark_, !deleteConversation_); }

// ---- GroupNoticePreview

GroupNoticePreview::GroupNoticePreview(QWidget* context, const QString& notice)
    : WindowCard(context, Options{.cardWidth = 360, .cardName = QStringLiteral("noticePreviewCard")}) {
    setObjectName(QStringLiteral("groupNoticePreview"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(14);
    col->addWidget(DialogParts::plainLabel(card(), QString(), QStringLiteral("群公告"),
                                           QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;")));
    text_ = DialogParts::plainLabel(card(), QStringLiteral("noticePreviewText"), notice,
                                    QStringLiteral("font-size:14px;color:#333;"));
    // Keeps markup in the notice from being interpreted, as in the short text on the page.
    text_->setTextFormat(Qt::PlainText);
    // The margins of 24 on both sides leave 312 of the card's 360 pixels, so longer lines have to
    // wrap.
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(text_);
    close_ = new QPushButton(QStringLiteral("关闭"), card());
    close_->setObjectName(QStringLiteral("noticePreviewClose"));
    close_->setFixedSize(80, 36);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #E5E5E5;border-radius:8px;color:#333;}"));
    col->addWidget(close_, 0, Qt::AlignRight);
    // The page that opens this card does not listen for its answer; false merely closes it.
    connect(close_, &QPushButton::clicked, this, [this] { finish(false); });
}

}  // namespace velora
