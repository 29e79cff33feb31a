/*
 * Builds one chat message as a tree of child widgets, all of it in the constructor, and afterwards
 * only adjusts widths, the highlight and clicks. The constructor settles the row form and the
 * side, then hands over to buildSystemLine or buildFullRow. The full row stacks time header, main
 * line, meta line and failure tips, and wraps them in the highlight. The builders leave pointers
 * to their pieces in members for the accessors, and put width-limited pieces in limited_, which
 * applyWidthLimits walks on a resize. A failed send goes from retry_ through runRetry and the
 * replaceable runner to the chat state, ending in a short-lived box if nothing was sent.
 */
#include "features/chat/presentation/widgets/message_row/message_bubble.h"

#include "im/im_managers/conversation_manager.h"
#include "im/im_managers/friendship_manager.h"
#include "domain/chat/local_message_data.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/audio_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/custom_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/group_tips_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/image_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_parts.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/merger_message_content.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/revoked_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/unknown_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "features/chat/presentation/widgets/shared_widgets/highlight_animation.h"
#include "features/chat/presentation/widgets/shared_widgets/message_status_widget.h"
#include "features/contacts/presentation/widgets/add_friend_dialog.h"
#include "shared/preferences/chat_background_provider.h"
#include "shared/preferences/font_size_provider.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "shared/utils/time_formatter.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <utility>

#include <cmath>

namespace velora {

namespace {

// The light shades stand in on a dark chat background: kLightBlue for kBlue in the read state,
// kLightGrey for kGrey in the sender name and sent time. The time header instead turns to
// kDarkGrey there.
const QColor kBlue{0x1E, 0x6F, 0xFF};
const QColor kLightBlue{0x90, 0xB8, 0xFF};
const QColor kGrey{0x99, 0x99, 0x99};
const QColor kLightGrey{0xCC, 0xCC, 0xCC};
const QColor kDarkGrey{0x33, 0x33, 0x33};

// The chat state's resend of each kind; tests may put a runner of their own in its place.
QCoro::Task<std::optional<ChatMessage>> resend(ChatNotifier& chat, RetryKind kind, QString msgId) {
    // This is a plain function that passes the chat state's task on, not a coroutine. Native
    // leaves the switch and shares the return below, so a kind without a case of its own would
    // also get the native resend.
    switch (kind) {
    case RetryKind::Video:
        return chat.retryVideoMessage(std::move(msgId));
    case RetryKind::File:
        return chat.retryFileMessage(std::move(msgId));
    case RetryKind::Native:
        break;
    }
    return chat.retryNativeMessage(std::move(msgId));
}

// The static is created on first use and shared by all rows. It is returned by reference so that
// setRetryRunner can assign to it.
MessageBubble::RetryRunner& retryRunner() {
    static MessageBubble::RetryRunner runner = resend;
    return runner;
}

// A box with a fill painted behind its layout: the bubble (square corner on
// the sender's side) or a rounded box of its own radius.
class FilledBox : public QWidget {
public:
    FilledBox(std::optional<QColor> fill, bool own, qreal radius, bool sideCorner, QWidget* parent)
        : QWidget(parent), fill_(fill), own_(own), radius_(radius), sideCorner_(sideCorner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        // Without a fill the box still lays out its content but paints nothing; buildBubbleColumn
        // relies on this for messages where bubbleHasBackground is false.
        if (!fill_) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(*fill_);
        const QRectF r(rect());
        if (sideCorner_) p.drawPath(bubblePath(r, own_, radius_));
        else p.drawRoundedRect(r, radius_, radius_);
    }

private:
    std::optional<QColor> fill_;
    bool own_;
    qreal radius_;
    bool sideCorner_;
};

// A pill behind a centred line (time header, failure tips).
class PillBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintPill(p, QRectF(rect()));
    }
};

// Runs its action on a left click. With an empty action it shows no hand cursor and leaves the
// release to QWidget, which ignores it, so the click goes on to the row; in multi-select that is
// how a click on the quote or meta line still selects the message.
class ClickArea : public QWidget {
public:
    ClickArea(std::function<void()> onClick, QWidget* parent) : QWidget(parent), onClick_(std::move(onClick)) {
        if (onClick_) setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The pressed widget keeps receiving the mouse, so a release can come from outside it. The
        // rect test lets the user cancel by dragging away before letting go.
        if (onClick_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            onClick_();
            // Returning here leaves the event accepted, so the row does not run its own tap action
            // for the same click.
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> onClick_;
};

class SelectionCircle : public QWidget {
public:
    SelectionCircle(bool selected, std::function<void()> onSelect, QWidget* parent)
        : QWidget(parent), selected_(selected), onSelect_(std::move(onSelect)) {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset is half of the 1.5 pen, so the ring's outer edge stays inside the 22 pixel
        // square instead of being cut off.
        const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
        if (!selected_) {
            p.setPen(QPen(kGrey, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(r);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawEllipse(r);
        QPainterPath tick;
        tick.moveTo(6.5, 11.5);
        tick.lineTo(9.8, 14.8);
        tick.lineTo(15.8, 8);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The base handler is not called, so the release stays accepted and ends here. If it went
        // on to the row, the multi-select branch there would run the same onSelect a second time.
        if (event->button() == Qt::LeftButton && onSelect_) onSelect_();
    }

private:
    bool selected_;
    std::function<void()> onSelect_;
};

// One check until the peer has read the message, two checks after.
class ReadCheck : public QWidget {
public:
    ReadCheck(bool read, QColor color, int size, QWidget* parent)
        : QWidget(parent), read_(read), color_(std::move(color)) {
        setFixedSize(size, size);
        // The object name tells the two states apart from outside, since both are the same class.
        setObjectName(read ? QStringLiteral("doubleCheck") : QStringLiteral("singleCheck"));
    }
    bool isDouble() const { return read_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The strokes are given on a 14 by 14 grid and scaled to the real size. At a text scale of
        // 1.5 the caller passes 21 pixels, so the factor is 1.5 and the 1.4 pen becomes 2.1 pixels
        // wide.
        p.scale(width() / 14.0, height() / 14.0);
        p.setPen(QPen(color_, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath first;
        // When read, the first check moves left by 1.5 to 2 units to make room for the second
        // stroke, which ends at x = 13. A single check sits nearer the middle.
        first.moveTo(read_ ? 1 : 2.5, 7.5);
        first.lineTo(read_ ? 4 : 5.5, 10.5);
        first.lineTo(read_ ? 9.5 : 11.5, 4);
        p.drawPath(first);
        if (read_) {
            QPainterPath second;
            second.moveTo(7, 10.5);
            second.lineTo(13, 4);
            p.drawPath(second);
        }
    }

private:
    bool read_;
    QColor color_;
};

class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(BubbleColors::error);
        p.drawEllipse(QRectF(rect()));
    }
};

// The size is in final pixels; callers pass it through px() first so that it follows the text
// scale.
QLabel* plainLabel(const QString& text, int pixels, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    // Plain text is forced because QLabel otherwise guesses the format, and a transcript holding
    // something like <b> would be shown as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    QFont f = label->font();
    f.setPixelSize(pixels);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    return label;
}

// Installs a row layout on the owner, which must not have one yet, and clears the style's default
// margins and spacing. Callers that want margins set them on the returned layout.
QHBoxLayout* bareRow(QWidget* owner) {
    auto* row = new QHBoxLayout(owner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

QVBoxLayout* bareColumn(QWidget* owner) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// The message is taken by value because it must last across the wait, while the row is held weakly
// because its owner may rebuild it during the resend.
QCoro::Task<> runRetry(QPointer<QWidget> row, ChatMessage message, RetryKind kind) {
    // The window is looked up before the wait: the row may be gone afterwards, and the failure box
    // needs only the window.
    QPointer<QWidget> window = row ? row->window() : nullptr;
    ProviderContainer* container = containerFor(row);
    QPointer<ChatNotifier> chat = container ? container->read(chatProvider, message.conversationID()) : nullptr;
    std::optional<ChatMessage> sent;
    // If there is no container or chat state, nothing is sent and the result stays empty, so the
    // user sees the same failure box as after a failed resend.
    if (chat && retryRunner()) sent = co_await retryRunner()(*chat, kind, message.msgId());
    if (!sent && window) MessageBubble::showRetryFailedBox(window);
}

}  // namespace

// Takes one reading and does not subscribe; follow() does that. Without a container the defaults
// stand: scale 1.0 and a light background.
MessageRowLook MessageRowLook::of(const QWidget* context) {
    MessageRowLook look;
    ProviderContainer* container = containerFor(context);
    if (!container) return look;
    look.textScale = container->read(fontSizeProvider)->state();
    look.darkBackground = container->read(chatBackgroundProvider)->state().isDarkBackground();
    return look;
}

// Does nothing if any of the three arguments is missing. The callback is copied into both watches
// and gets no values, so the receiver has to read the look again with of().
void MessageRowLook::follow(ProviderContainer* container, QObject* watcher, std::function<void()> changed) {
    if (!container || !watcher || !changed) return;
    container->watch(fontSizeProvider, watcher, [changed](FontSizeNotifier*) { changed(); });
    container->watch(chatBackgroundProvider, watcher, [changed](ChatBackgroundNotifier*) { changed(); });
}

// Takes effect for rows already on screen too, because runRetry asks for the runner when a retry
// runs, not when the row is built.
void MessageBubble::setRetryRunner(RetryRunner runner) {
    retryRunner() = runner ? std::move(runner) : RetryRunner(resend);
}

// The box is a child of the window, not of the row, so it stays when the row is rebuilt. Callers
// must not keep the returned pointer, since the timer deletes the box.
QWidget* MessageBubble::showRetryFailedBox(QWidget* window) {
    if (!window) return nullptr;
    auto* box = new QLabel(window);
    box->setObjectName(kRetryBoxName);
    box->setTextFormat(Qt::PlainText);
    box->setText(kRetryFailedText);
    box->setAlignment(Qt::AlignCenter);
    // Lets clicks pass to whatever lies under the box while it is shown.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 178); color: white; font-size: 16px; "
                                      "border-radius: 8px; padding: 12px 24px; }"));
    const QSize hint = box->sizeHint();
    // Leaves at least 40 pixels free on each side. A 200 pixel hint in a 240 pixel window is cut
    // to 160 and placed at x = 40; in a 1000 pixel window it keeps 200 and sits at x = 400. A
    // window narrower than 80 gives width 0 rather than a negative one.
    const int width = std::min(hint.width(), std::max(0, window->width() - 80));
    box->resize(width, hint.height());
    box->move((window->width() - width) / 2, int(window->height() * 0.4));
    box->show();
    box->raise();
    Clock::instance().singleShot(Clock::Ms(kRetryBoxMs), box, [box] { box->deleteLater(); });
    return box;
}

// form_ and ownSide_ are computed from in_, not from the moved-out parameter, so in_ has to stay
// declared before them. With othersLayout set, the user's own messages are also laid out on the
// left like everyone else's.
MessageBubble::MessageBubble(Inputs inputs, QWidget* parent)
    : QWidget(parent),
      in_(std::move(inputs)),
      form_(chooseRowForm(in_.message)),
      ownSide_(in_.message.isSelf() && !in_.othersLayout) {
    if (form_ == RowForm::Full) buildFullRow();
    else buildSystemLine();
}

int MessageBubble::px(double points) const {
    return int(std::lround(points * std::max(in_.look.textScale, 0.5)));
}

QWidget* MessageBubble::buildTimeHeader(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = bareColumn(holder);
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    auto* pill = new PillBox(holder);
    auto* pillRow = bareRow(pill);
    pillRow->setContentsMargins(8, 2, 8, 2);
    pillRow->addWidget(plainLabel(TimeFormatter::formatMessageTime(in_.message.timestamp()), px(11),
                                  in_.look.darkBackground ? kDarkGrey : kGrey, pill));
    // The stretches on both sides keep the pill at its natural width in the centre; without them
    // it would span the row.
    line->addStretch();
    line->addWidget(pill);
    line->addStretch();
    column->addLayout(line);
    column->addSpacing(8);
    holder->setObjectName(QStringLiteral("timeHeader"));
    return holder;
}

void MessageBubble::buildSystemLine() {
    auto* column = bareColumn(this);
    column->setContentsMargins(0, 4, 0, 4);
    if (in_.showTime) column->addWidget(buildTimeHeader(this));
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch();
    // The revoked form is tested first, then tips data, and a fixed line covers a system row that
    // has neither. Whichever widget is made ends up in revoked_, so revokedLine() is set for tips
    // lines as well.
    if (form_ == RowForm::Revoked) {
        Action reedit;
        // The re-edit action stays empty unless the owner bound one and the rule allows it at
        // build time. The lambda copies the message and side, so its later check does not depend
        // on this row.
        if (in_.onReedit && reeditAllowed(in_.message, ownSide_, Clock::instance().nowSecs())) {
            // Checked again on the click: a row left on screen must not re-edit later.
            reedit = [message = in_.message, own = ownSide_, action = in_.onReedit] {
                if (reeditAllowed(message, own, Clock::instance().nowSecs())) action();
            };
        }
        revoked_ = new RevokedMessage(in_.message, ownSide_, in_.ownUserId, reedit, in_.onDelete, this);
    } else if (in_.message.groupTipsData()) {
        revoked_ = new GroupTipsMessage(*in_.message.groupTipsData(), BubbleColors::secondaryText, this);
    } else {
        auto* pill = new SystemLinePill(this);
        auto* row = bareRow(pill);
        row->setContentsMargins(8, 4, 8, 4);
        row->addWidget(systemLineLabel(QStringLiteral("群消息提示"), pill, px(12)));
        revoked_ = pill;
    }
    line->addWidget(revoked_);
    line->addStretch();
    column->addLayout(line);
}

// body has no parent while it is filled; it is handed to the highlight at the end, when the row is
// complete.
void MessageBubble::buildFullRow() {
    auto* outer = bareColumn(this);
    auto* body = new QWidget;
    auto* column = bareColumn(body);
    column->setContentsMargins(0, 4, 0, 4);
    if (in_.showTime) column->addWidget(buildTimeHeader(body));

    // This has to come before the main line, because the status indicator takes a copy of retry_
    // when it is built.
    if (const auto kind = retryKindFor(in_.message)) {
        QPointer<QWidget> self(this);
        // retryAction() hands out copies that may outlive the row, so the lambda holds a weak
        // pointer and its own message. The returned task is dropped: QCoro starts it at once and
        // it runs on by itself.
        retry_ = [self, message = in_.message, kind = *kind] { runRetry(self, message, kind); };
    }

    mainLine_ = new QWidget(body);
    auto* line = bareRow(mainLine_);
    QWidget* bubbleColumn = buildBubbleColumn(mainLine_);
    QWidget* trailing = nullptr;
    if (in_.trailingView) {
        trailing = new QWidget(mainLine_);
        trailing->setFixedHeight(40);
        auto* box = bareRow(trailing);
        // Adding the view to this layout reparents it, which is how the row takes ownership of it.
        box->addWidget(in_.trailingView, 0, Qt::AlignCenter);
    }
    // The two sides mirror each other: the selection circle stays on the outer edge, then the
    // avatar, then the bubble, with the stretch on the far side. The trailing view is the
    // exception, as it follows the bubble on the left and the avatar on the right.
    if (!ownSide_) {
        if (in_.multiSelect) {
            line->addWidget(buildSelectionCircle(mainLine_), 0, Qt::AlignTop);
            line->addSpacing(4);
        }
        if (!in_.hideAvatar) {
            line->addWidget(buildAvatar(mainLine_), 0, Qt::AlignTop);
            line->addSpacing(8);
        }
        line->addWidget(bubbleColumn, 0, Qt::AlignTop);
        if (trailing) line->addWidget(trailing, 0, Qt::AlignTop);
        line->addStretch();
    } else {
        line->addStretch();
        // hideAvatar also removes the status indicator, so such a row has no visible retry even
        // though retry_ may be set.
        if (!in_.hideAvatar) {
            auto* indicator = new MessageStatusWidget(in_.message, retry_, mainLine_);
            status_ = indicator;
            line->addWidget(indicator, 0, Qt::AlignBottom);
            line->addSpacing(4);
        }
        line->addWidget(bubbleColumn, 0, Qt::AlignTop);
        if (!in_.hideAvatar) {
            line->addSpacing(8);
            line->addWidget(buildAvatar(mainLine_), 0, Qt::AlignTop);
        }
        if (trailing) line->addWidget(trailing, 0, Qt::AlignTop);
        if (in_.multiSelect) {
            line->addSpacing(4);
            line->addWidget(buildSelectionCircle(mainLine_), 0, Qt::AlignTop);
        }
    }
    column->addWidget(mainLine_);

    if (showsMessageMeta(in_.message, ownSide_, in_.hideAvatar, in_.hideReadState))
        column->addWidget(buildMeta(body));
    if (showsFailureTips(in_.message)) column->addWidget(buildFailureTips(body));

    // The highlight wraps the whole body, so the flash covers the time header, meta line and
    // failure tips as well as the bubble.
    highlight_ = new HighlightAnimation(body, in_.highlighted, this);
    outer->addWidget(highlight_);
}

// The flag is stored even for a system line, which has no highlight widget, so that
// isHighlighted() and inputs() agree with the last call.
void MessageBubble::setHighlighted(bool highlighted) {
    in_.highlighted = highlighted;
    if (highlight_) highlight_->setHighlighted(highlighted);
}

QWidget* MessageBubble::buildSelectionCircle(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = bareColumn(holder);
    // Lowers the 22 pixel circle so that its centre lies 19 pixels below the top of the main line.
    column->addSpacing(8);
    circle_ = new SelectionCircle(in_.selected, in_.onSelect, holder);
    column->addWidget(circle_);
    return holder;
}

QWidget* MessageBubble::buildAvatar(QWidget* parent) {
    const ChatMessage& m = in_.message;
    UserAvatar::Params params;
    params.faceUrl = m.senderFaceUrl();
    params.name = m.senderNickname();
    params.size = avatarSize(in_.look.textScale);
    params.radius = 12;
    params.userId = m.senderID();
    params.enableTap = in_.avatarOpensProfile;
    params.groupId = in_.groupID;
    params.showChatButton = avatarShowsChatButton(m, in_.avatarOpensProfile);
    if (avatarTakesSecondaryAction(m, ownSide_, in_.avatarOpensProfile, bool(in_.onAvatarSecondary)))
        params.onRightClick = [action = in_.onAvatarSecondary](const QPoint&) { action(); };
    auto* avatar = new UserAvatar(std::move(params), parent);
    // The avatar then gets no mouse events at all, which overrides both the tap and the
    // right-click action set above. In multi-select the click reaches the row and selects it.
    if (in_.multiSelect || !in_.avatarOpensProfile) avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    avatar_ = avatar;
    return avatar;
}

QWidget* MessageBubble::buildBubbleColumn(QWidget* parent) {
    const ChatMessage& m = in_.message;
    auto* holder = new QWidget(parent);
    auto* column = bareColumn(holder);
    const Qt::Alignment side = ownSide_ ? Qt::AlignRight : Qt::AlignLeft;

    if (showsSenderName(m, ownSide_, in_.hideAvatar)) {
        senderName_ = systemLineLabel(senderDisplayName(m, in_.groupMembers), holder, px(12));
        QPalette pal = senderName_->palette();
        pal.setColor(QPalette::WindowText,
                     in_.senderNameColor.value_or(in_.look.darkBackground ? kLightGrey : kGrey));
        senderName_->setPalette(pal);
        limited_ << senderName_;
        column->addWidget(senderName_, 0, side);
        column->addSpacing(2);
    }

    std::optional<QColor> fill;
    if (bubbleHasBackground(m)) fill = ownSide_ ? BubbleColors::ownBubble : BubbleColors::peerBubble;
    // The frame starts without a parent because it goes either straight into the bubble line or
    // into the action menu that wraps it.
    auto* frame = new FilledBox(fill, ownSide_, 8, true, nullptr);
    frame->setObjectName(QStringLiteral("bubbleFrame"));
    auto* frameLayout = bareColumn(frame);
    frameLayout->setContentsMargins(bubblePadding(m));
    content_ = buildBubbleContent(frame);
    frameLayout->addWidget(content_);
    // The frame itself is limited, not the menu that may wrap it, so the same limit holds in both
    // cases.
    limited_ << frame;

    QWidget* bubble = frame;
    if (in_.multiSelect) {
        // The whole bubble lets clicks through to the row, which selects it.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else if (in_.menuItemsAtOpen || (in_.menuItems && !in_.menuItems->isEmpty())) {
        // An absent handler becomes an empty function, so the menu always gets something it can
        // call.
        Action dismissed = in_.onMenuDismissed ? in_.onMenuDismissed : Action([] {});
        auto* menu = new MessageActionMenu(in_.menuItems.value_or(QList<MessageActionMenuItem>()), dismissed, frame,
                                           menuUsesGestureRecognizer(m), menuEnabled(m), nullptr);
        // The menu starts with an empty list when only the source is set. It sits inside this row
        // and is destroyed with it, which is what allows the lambda to capture this.
        if (in_.menuItemsAtOpen) menu->setItemsSource([this] { return in_.menuItemsAtOpen(in_.message); });
        bubble = menu;
    }
    bubbleArea_ = bubble;

    auto* bubbleLine = new QWidget(holder);
    auto* lineLayout = bareRow(bubbleLine);
    lineLayout->addWidget(bubble);
    // Type 4 is the voice message, as in buildBubbleContent. The dot is for the other side only
    // and sits outside the frame, so it does not use up the bubble's width.
    if (!ownSide_ && m.type() == 4 && !m.isAudioPlayed()) {
        lineLayout->addSpacing(4);
        unplayedDot_ = new Dot(bubbleLine);
        lineLayout->addWidget(unplayedDot_, 0, Qt::AlignVCenter);
    }
    column->addWidget(bubbleLine, 0, side);

    if (m.type() == 4) {
        const LocalMessageData local = LocalMessageData::fromJsonString(m.localCustomData().value_or(QString()));
        // buildVoiceText dereferences voiceText without a test of its own, so it may be called
        // only after this check.
        if (local.voiceText && !local.voiceText->isEmpty()) {
            column->addSpacing(4);
            column->addWidget(buildVoiceText(holder), 0, side);
        }
    }
    if (m.quoteMessage()) {
        column->addSpacing(4);
        column->addWidget(buildQuote(holder), 0, side);
    }
    return holder;
}

// The content remains a child of this row until the next row's buildBubbleContent reparents it, so
// the new row must be built before this one is deleted. A second call returns null.
QWidget* MessageBubble::takeContent() { return std::exchange(content_, nullptr); }

QWidget* MessageBubble::buildBubbleContent(QWidget* parent) {
    const ChatMessage& m = in_.message;
    // The pointer is cleared as it is taken, so in_ does not go on naming a widget that now
    // belongs to the frame. Adopted content wins over the type switch below.
    if (QWidget* kept = std::exchange(in_.adoptedContent, nullptr)) {
        // Only voice content is given the new message; other kinds are kept exactly as they were.
        if (auto* voice = qobject_cast<AudioMessage*>(kept)) voice->setMessage(m);
        kept->setParent(parent);
        // setParent hides a widget, so without this call the adopted content would stay invisible
        // in the new row.
        kept->show();
        return kept;
    }
    switch (m.type()) {
    case 1:
        return new TextMessage({m, ownSide_, in_.ownUserId, in_.searchKeyword, in_.selectableText, in_.look.textScale},
                               parent);
    case 2:
    case 6:
        return new CustomMessage({m, in_.ownUserId, nullptr, in_.previewWithConversation, in_.mediaList,
                                  in_.sameKindOnly, in_.look.textScale},
                                 parent);
    case 3:
        return new ImageMessage(m, in_.previewWithConversation, in_.mediaList, in_.sameKindOnly, parent);
    case 4:
        return new AudioMessage(m, ownSide_, parent);
    case 5:
        return new VideoMessage(m, in_.previewWithConversation, in_.mediaList, in_.sameKindOnly, parent);
    case 10:
        // Merged messages receive onTap themselves, which is why mouseReleaseEvent leaves type 10
        // out.
        return new MergerMessageContent(m, in_.onTap, parent);
    default:
        return new UnknownMessage(parent);
    }
}

QWidget* MessageBubble::buildVoiceText(QWidget* parent) {
    const LocalMessageData local = LocalMessageData::fromJsonString(in_.message.localCustomData().value_or(QString()));
    const QColor fill = ownSide_ ? BubbleColors::ownBubble : QColor(Qt::white);
    const QColor text = ownSide_ ? QColor(Qt::white) : kDarkGrey;
    auto* box = new FilledBox(fill, ownSide_, 6, true, nullptr);
    box->setObjectName(QStringLiteral("voiceTextBubble"));
    auto* row = bareRow(box);
    row->setContentsMargins(12, 8, 12, 8);
    // While recognition runs, a spinner and a fixed text take the transcript's place, and the menu
    // below is left off.
    if (local.isVoiceTextLoading()) {
        row->addWidget(new Spinner(text, 14, box));
        row->addSpacing(8);
        row->addWidget(plainLabel(QStringLiteral("正在识别..."), px(14), text, box));
    } else {
        auto* label = plainLabel(*local.voiceText, px(14), text, box);
        // Wrapping lets a long transcript grow downwards once applyWidthLimits caps the box.
        label->setWordWrap(true);
        row->addWidget(label);
    }
    limited_ << box;
    QList<MessageActionMenuItem> items;
    // An entry appears only if the owner bound its action. With none bound, the box is shown bare
    // instead of inside an empty menu.
    if (in_.onVoiceTextCopy)
        items << MessageActionMenuItem{QStringLiteral("复制"), QStringLiteral("assets/images/profile/menu_copy.png"),
                                       QIcon(), in_.onVoiceTextCopy};
    if (in_.onVoiceTextForward)
        items << MessageActionMenuItem{QStringLiteral("转发"),
                                       QStringLiteral("assets/images/profile/menu_forward.png"), QIcon(),
                                       in_.onVoiceTextForward};
    if (in_.onVoiceTextHide)
        items << MessageActionMenuItem{QStringLiteral("隐藏"), std::nullopt,
                                       QIcon::fromTheme(QStringLiteral("accessories-dictionary")),
                                       in_.onVoiceTextHide};
    QWidget* shown = box;
    if (!local.isVoiceTextLoading() && !items.isEmpty())
        shown = new MessageActionMenu(items, [] {}, box, true, true, nullptr);
    shown->setParent(parent);
    voiceText_ = shown;
    return shown;
}

QWidget* MessageBubble::buildQuote(QWidget* parent) {
    const QuoteMessage& quote = *in_.message.quoteMessage();
    // The quote reacts only outside multi-select, when the quoted message is not revoked and the
    // owner bound an action. Otherwise the area gets an empty action and clicks fall through to
    // the row.
    const bool reacts = !in_.multiSelect && !quote.isRevoked && in_.onQuoteTap;
    auto* area = new ClickArea(reacts ? in_.onQuoteTap : Action(), parent);
    area->setObjectName(QStringLiteral("quotePreview"));
    // The style names this object, so the background and rounding do not spread to the label
    // inside.
    area->setStyleSheet(QStringLiteral("#quotePreview { background: rgba(0, 0, 0, 15); border-radius: 6px; }"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    area->setAttribute(Qt::WA_StyledBackground);
    auto* row = bareRow(area);
    row->setContentsMargins(8, 4, 8, 4);
    auto* label = new ElidedLineLabel(quotePreviewText(quote), area);
    QFont f = label->font();
    f.setPixelSize(px(13));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, kGrey);
    label->setPalette(pal);
    // The label covers most of the area, so it lets the mouse through for the click to land on the
    // area.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label);
    quote_ = label;
    limited_ << area;
    return area;
}

QWidget* MessageBubble::buildMeta(QWidget* parent) {
    const ChatMessage& m = in_.message;
    const bool dark = in_.look.darkBackground;
    auto* area = new ClickArea(in_.multiSelect ? Action() : in_.onReadCountTap, parent);
    area->setObjectName(QStringLiteral("messageMeta"));
    auto* row = bareRow(area);
    row->setContentsMargins(0, 2, 52, 0);
    row->addStretch();
    const QString time = QDateTime::fromSecsSinceEpoch(m.timestamp()).toString(QStringLiteral("HH:mm"));
    row->addWidget(plainLabel(time, px(11), dark ? kLightGrey : kGrey, area));
    row->addSpacing(4);
    // Groups show the read state as text, and only they set readText_. Other conversations show
    // checks, so readStateLabel() stays null there.
    if (isGroupConversation(m.conversationID())) {
        readText_ = plainLabel(readStatusText(m), px(11), dark ? kLightBlue : kBlue, area);
        row->addWidget(readText_);
    } else {
        // An unknown read state counts as unread and gives a single grey check.
        const bool read = m.isPeerRead().value_or(false);
        row->addWidget(new ReadCheck(read, read ? (dark ? kLightBlue : kBlue) : kGrey, px(14), area));
    }
    meta_ = area;
    return area;
}

QWidget* MessageBubble::buildFailureTips(QWidget* parent) {
    const FailureTips tips = failureTipsFor(in_.message.localCustomInt());
    auto* holder = new QWidget(parent);
    auto* line = bareRow(holder);
    line->setContentsMargins(0, 4, 0, 0);
    auto* pill = new PillBox(holder);
    auto* row = bareRow(pill);
    row->setContentsMargins(8, 4, 8, 4);
    auto* label = new QLabel(pill);
    QFont f = label->font();
    f.setPixelSize(px(12));
    label->setFont(f);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // The label is rich text, so the tip is escaped to keep a "<" in it from being read as markup.
    // Both values go into one arg call, which replaces in a single pass, so a "%1" inside the tip
    // is left alone.
    QString html = QStringLiteral("<span style=\"color:%1\">%2</span>").arg(kGrey.name(), tips.text.toHtmlEscaped());
    if (tips.addFriendLink)
        html += QStringLiteral("<a href=\"add-friend\" style=\"color:%1; text-decoration:none\">点击添加好友</a>")
                    .arg(kBlue.name());
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    connect(label, &QLabel::linkActivated, this, [this] { openAddFriend(); });
    row->addWidget(label);
    line->addStretch();
    line->addWidget(pill);
    line->addStretch();
    failureTips_ = label;
    return holder;
}

// Looks up the conversation, then its user, then shows the dialog; it ends silently if either
// lookup finds nothing. The owner may replace the row during either wait, so the guard is tested
// first after each one, before the row is used.
QCoro::Task<> MessageBubble::openAddFriend() {
    const CallGuard guard(this);
    const QString conversationID = in_.message.conversationID();
    const std::optional<Conversation> conversation = co_await ConversationManager::getConversation(conversationID);
    if (!guard || !conversation) co_return;
    const std::optional<Contact> user = co_await FriendshipManager::getUserInfo(conversation->userID);
    // The visibility test keeps the dialog from opening for a row that was hidden while the
    // lookups ran.
    if (!guard || !user || !isVisible()) co_return;
    // The dialog answers when it closes; nothing here waits for that.
    AddFriendDialog::show(this, *user);
}

void MessageBubble::applyWidthLimits() {
    // In a 500 pixel row each piece may be up to 300 wide. The lower bound of 1 covers a row that
    // has no width yet.
    const int limit = std::max(1, int(width() * 0.6));
    for (QWidget* piece : std::as_const(limited_)) piece->setMaximumWidth(limit);
    if (failureTips_) {
        // A wrapping label asks for little width; give the tips one line where it fits.
        const int line = QFontMetrics(failureTips_->font()).horizontalAdvance(failureTips_->text().remove(
                             QRegularExpression(QStringLiteral("<[^>]*>")))) + 4;
        // The minimum is capped at 0.8 of the row less 16, which equals the pill's two side
        // margins. In a 500 pixel row the cap is 384: a 300 pixel tip stays on one line, while a
        // 600 pixel one gets 384 and wraps.
        failureTips_->setMinimumWidth(std::min(line, std::max(1, int(width() * 0.8) - 16)));
    }
}

// The limits are shares of the row's width, so they are set again on each resize. Qt also sends a
// resize before a widget is first shown, which gives a new row its first limits.
void MessageBubble::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidthLimits();
}

void MessageBubble::mousePressEvent(QMouseEvent* event) {
    // Only the full row takes clicks; the revoked and tips lines let them
    // pass. A secondary click is the row's too (its menu), so the list
    // around it does not take it for a click beside the rows.
    const bool ours = event->button() == Qt::LeftButton || event->button() == Qt::RightButton;
    if (form_ == RowForm::Full && ours) event->accept();
    else QWidget::mousePressEvent(event);
}

void MessageBubble::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || form_ != RowForm::Full) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Multi-select comes first: a click then only selects and does not run onTap, even if no
    // onSelect is bound. Outside it, type 10 is skipped because its content already holds onTap,
    // and running it here too could act twice on one click.
    if (in_.multiSelect) {
        if (in_.onSelect) in_.onSelect();
    } else if (in_.message.type() != 10 && in_.onTap) {
        in_.onTap();
    }
}

}  // namespace velora
