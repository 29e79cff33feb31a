/*
 * Shows the user's enterprise code as a card, or a spinner or an explanation in its place. The
 * constructor builds all three views once in a stack; rebuild() then reads the provider's state,
 * fills in the texts and picks the view. Fetches never touch the widgets directly: refresh() and
 * the constructor only start them, and the watch on the provider calls rebuild(). A tap on the
 * card leads on to the page of users.
 */
#include "features/profile/presentation/pages/invite_codes_page.h"

#include "shared/utils/auth_links.h"
#include "features/profile/presentation/pages/invite_code_parts.h"
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velora {

using InviteCodeParts::plainLabel;

namespace {
// Treats a missing text and an empty one alike, so an empty time counts as no time.
bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }
}  // namespace

// Missing counts read as 0: 3 bound users with no maximum give "已邀请 3/0".
QString InviteCodesPage::invitedText(const EnterpriseCodeCurrentResp& code) {
    return QStringLiteral("已邀请 %1/%2").arg(code.bindCount.value_or(0)).arg(code.maxUserCount.value_or(0));
}

// The end time alone decides: without one the code is shown as permanent, even if a start time is
// set. A start S and an end E give "有效期：S - E", and E alone gives "有效期：E".
QString InviteCodesPage::validityText(const EnterpriseCodeCurrentResp& code) {
    if (!present(code.expireTime)) return QStringLiteral("有效期：永久有效");
    const QString start = present(code.startTime) ? *code.startTime + QStringLiteral(" - ") : QString();
    return QStringLiteral("有效期：") + start + *code.expireTime;
}

// Matches on parts of the label, and the first match wins. "已撤销" contains "撤销" and becomes white
// on red; a label that matches nothing, an empty one included, becomes dark grey on light grey.
InviteCodesPage::Tag InviteCodesPage::stateTag(const EnterpriseCodeCurrentResp& code) {
    const QString text = code.stateLabel();
    if (text.contains(QStringLiteral("激活"))) return Tag{text, QColor(0x00, 0xC5, 0x53), Qt::white};
    if (text.contains(QStringLiteral("不可用")) || text.contains(QStringLiteral("撤销")))
        return Tag{text, QColor(0xFF, 0x3B, 0x30), Qt::white};
    return Tag{text, QColor(0xE5, 0xE5, 0xE5), QColor(0x66, 0x66, 0x66)};
}

InviteCodesPage::InviteCodesPage(ProviderContainer* container, QWidget* parent)
    : QWidget(parent), container_(container) {
    setObjectName(QStringLiteral("inviteCodesPage"));
    // A plain QWidget subclass paints its style sheet background only with this attribute set. The
    // sheet is scoped by object name so that the children don't take on the grey.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#inviteCodesPage{background:#F5F6F8;}"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    const InviteCodeParts::TitleBar bar = InviteCodeParts::titleBar(this, QStringLiteral("inviteCodes"),
                                                                    QStringLiteral("我的企业号"));
    connect(bar.leading, &QPushButton::clicked, this, [this] {
        // On the bottom page of the router's stack there is nothing to pop, and the click does
        // nothing.
        if (Router* router = Router::of(this); router && router->canPop()) router->pop();
    });
    // Hands over the task of refresh() itself, so the button stays disabled until the fetch has
    // finished.
    refresh_ = InviteCodeParts::refreshButton(this, bar, [this] { return refresh(); });
    col->addWidget(bar.bar);

    // The order of the addWidget calls fixes the indexes that rebuild() and bodyKind() use: 0
    // spinner, 1 empty, 2 card. A view added in between would shift them.
    body_ = new QStackedWidget(this);
    spinnerView_ = new QWidget(body_);
    auto* spinCol = new QVBoxLayout(spinnerView_);
    spinCol->addStretch(1);
    spinCol->addWidget(new Spinner(QColor(0x00, 0x93, 0xFF), 28, spinnerView_), 0, Qt::AlignHCenter);
    spinCol->addStretch(1);
    body_->addWidget(spinnerView_);

    // The empty state scrolls like the card would, its top half the height
    // down less 60.
    auto* emptyScroll = new QScrollArea(body_);
    emptyScroll->setFrameShape(QFrame::NoFrame);
    emptyScroll->setWidgetResizable(true);
    emptyView_ = new QWidget(emptyScroll);
    emptyView_->setObjectName(QStringLiteral("inviteCodesEmpty"));
    emptyView_->setStyleSheet(QStringLiteral("#inviteCodesEmpty{background:#F5F6F8;}"));
    auto* emptyCol = new QVBoxLayout(emptyView_);
    emptyCol->setSpacing(10);
    // A spacer that pushes the texts down; resizeEvent() sets its real height once the body has
    // one.
    emptyTop_ = new QWidget(emptyView_);
    emptyTop_->setFixedHeight(0);
    emptyCol->addWidget(emptyTop_);
    auto* gift = plainLabel(emptyView_, QStringLiteral("inviteCodesEmptyIcon"), QStringLiteral("🎁"),
                            QStringLiteral("font-size:56px;color:#C8C8C8;"));
    emptyCol->addWidget(gift, 0, Qt::AlignHCenter);
    // The title and the line below start out blank because rebuild() chooses between two reasons
    // for showing this view.
    emptyTitle_ = plainLabel(emptyView_, QStringLiteral("inviteCodesEmptyTitle"), QString(),
                             QStringLiteral("font-size:17px;font-weight:600;color:#666666;"));
    emptyCol->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyLine_ = plainLabel(emptyView_, QStringLiteral("inviteCodesEmptyLine"), QString(),
                            QStringLiteral("font-size:14px;color:#999999;"));
    emptyCol->addWidget(emptyLine_, 0, Qt::AlignHCenter);
    emptyCol->addStretch(1);
    emptyScroll->setWidget(emptyView_);
    body_->addWidget(emptyScroll);

    auto* cardScroll = new QScrollArea(body_);
    cardScroll->setFrameShape(QFrame::NoFrame);
    cardScroll->setWidgetResizable(true);
    cardView_ = new QWidget(cardScroll);
    cardView_->setObjectName(QStringLiteral("inviteCodesCardView"));
    cardView_->setStyleSheet(QStringLiteral("#inviteCodesCardView{background:#F5F6F8;}"));
    auto* cardCol = new QVBoxLayout(cardView_);
    cardCol->setContentsMargins(16, 16, 16, 16);
    auto* card = new InviteCodeParts::TapFrame(cardView_);
    // Labels let mouse presses through to the frame, so a tap on the texts counts too. The copy
    // button takes its own clicks, so copying does not open the users page.
    card->onTap = [this] { openUsers(); };
    card_ = card;
    card_->setObjectName(QStringLiteral("inviteCodeCard"));
    card_->setCursor(Qt::PointingHandCursor);
    card_->setStyleSheet(QStringLiteral("#inviteCodeCard{background:white;border-radius:12px;}"));
    auto* inner = new QVBoxLayout(card_);
    inner->setContentsMargins(20, 18, 20, 18);
    inner->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    code_ = plainLabel(card_, QStringLiteral("inviteCodeText"), QString(),
                       QStringLiteral("font-size:26px;font-weight:700;color:#1A1A1A;letter-spacing:2px;"));
    top->addWidget(code_);
    copy_ = new QPushButton(card_);
    copy_->setObjectName(QStringLiteral("inviteCodeCopy"));
    copy_->setToolTip(QStringLiteral("复制"));
    copy_->setIcon(QIcon(QStringLiteral(":/images/profile/copy.png")));
    copy_->setIconSize(QSize(16, 16));
    copy_->setFixedSize(24, 24);
    copy_->setCursor(Qt::PointingHandCursor);
    copy_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    top->addWidget(copy_);
    top->addStretch(1);
    // Has neither text nor style yet; rebuild() sets both, since the colours depend on the code's
    // state.
    tag_ = plainLabel(card_, QStringLiteral("inviteCodeTag"), QString(), QString());
    top->addWidget(tag_);
    inner->addLayout(top);
    invited_ = plainLabel(card_, QStringLiteral("inviteCodeInvited"), QString(),
                          QStringLiteral("font-size:14px;color:#666666;"));
    inner->addWidget(invited_);
    validity_ = plainLabel(card_, QStringLiteral("inviteCodeValidity"), QString(),
                           QStringLiteral("font-size:14px;color:#666666;"));
    inner->addWidget(validity_);
    cardCol->addWidget(card_);
    cardCol->addStretch(1);
    cardScroll->setWidget(cardView_);
    body_->addWidget(cardScroll);
    col->addWidget(body_, 1);

    // Sits below the stack, not inside it, so buying stays possible whichever view is shown.
    auto* buyRow = new QHBoxLayout;
    buyRow->setContentsMargins(16, 8, 16, 16);
    buy_ = new QPushButton(QStringLiteral("立即购买"), this);
    buy_->setObjectName(QStringLiteral("inviteCodesBuy"));
    buy_->setFixedHeight(48);
    buy_->setCursor(Qt::PointingHandCursor);
    buy_->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;color:white;"
                                       "font-size:16px;}"));
    buyRow->addWidget(buy_);
    col->addLayout(buyRow);

    connect(copy_, &QPushButton::clicked, this, [this] { copyCode(); });
    connect(buy_, &QPushButton::clicked, this, [] { AuthLinks::openUrl(AuthLinks::shopUrl()); });

    if (container_) {
        // Watching comes before fetching so that the result of the fetch reaches rebuild(). The
        // rebuild() in between shows whatever state the provider already holds, without waiting
        // for the fetch.
        EnterpriseCodeStatus* status =
            container_->watch(enterpriseCodeStatusProvider, this, [this](EnterpriseCodeStatus*) { rebuild(); });
        rebuild();
        // The returned task is not awaited here; the outcome arrives through the watch above.
        status->fetch();
    } else {
        rebuild();
    }
}

// Awaits the fetch only so that the caller knows when it ends; the new state is drawn by the
// watch's callback, not from here.
QCoro::Task<> InviteCodesPage::refresh() {
    if (!container_) co_return;
    auto fetch = container_->read(enterpriseCodeStatusProvider)->fetch();
    co_await fetch;
}

void InviteCodesPage::copyCode() {
    // Copies the label's text, so the clipboard gets exactly the code on display, as last set by
    // rebuild().
    QApplication::clipboard()->setText(code_->text());
    if (isVisible()) ToastUtils::showCenterToast(this, QStringLiteral("企业号已复制"));
}

QString InviteCodesPage::bodyKind() const {
    if (body_->currentIndex() == 0) return QStringLiteral("spinner");
    return body_->currentIndex() == 1 ? QStringLiteral("empty") : QStringLiteral("card");
}

// Chooses the view from the state, testing in order: loading, no code or not the owner, then the
// card. The early returns leave the card's old texts in place, hidden, until a later call reaches
// the end and overwrites them.
void InviteCodesPage::rebuild() {
    const EnterpriseCodeState state =
        container_ ? container_->read(enterpriseCodeStatusProvider)->state() : EnterpriseCodeState{};
    // The spinner is only for a first load. When a refresh runs with a code already known, the
    // view stays up instead of flickering.
    if (state.isLoading && !state.current) {
        body_->setCurrentIndex(0);
        return;
    }
    // Two cases share this view: no code at all, or a code that the user doesn't own. The texts
    // below tell them apart by whether current is set.
    if (!state.current || !state.current->isOwner()) {
        emptyTitle_->setText(state.current ? QStringLiteral("无权限") : QStringLiteral("暂无企业号"));
        emptyLine_->setText(state.current ? QStringLiteral("仅拥有者可查看企业号详情")
                                          : QStringLiteral("您还没有创建任何企业号"));
        body_->setCurrentIndex(1);
        return;
    }
    // current is known to be set from here on. The reference points into the local copy of the
    // state, which lives until the function returns.
    const EnterpriseCodeCurrentResp& code = *state.current;
    code_->setText(code.enterpriseCode.value_or(QString()));
    const Tag tag = stateTag(code);
    tag_->setText(tag.text);
    // QColor::name() gives "#rrggbb", which style sheets accept: an active code yields background
    // #00c553 and colour #ffffff.
    tag_->setStyleSheet(QStringLiteral("font-size:12px;padding:3px 8px;border-radius:4px;background:%1;color:%2;")
                            .arg(tag.background.name(), tag.foreground.name()));
    invited_->setText(invitedText(code));
    validity_->setText(validityText(code));
    // Switches last, once all the texts are filled in.
    body_->setCurrentIndex(2);
}

void InviteCodesPage::openUsers() {
    if (Router* router = Router::of(this)) router->push(QStringLiteral("/profile/invite_codes/detail"));
}

void InviteCodesPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout has already resized body_ when this handler runs, so its height is the new one. A
    // body 600 high gives a spacer of 600 / 2 - 60 = 240; below 120 the result would be negative
    // and is held at 0.
    emptyTop_->setFixedHeight(qMax(0, body_->height() / 2 - 60));
}

}  // namespace velora
