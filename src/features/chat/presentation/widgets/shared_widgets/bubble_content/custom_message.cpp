/*
 * Turns the payload of a message into one child widget that fills the bubble, and paints two of
 * the possible children here, the call record and the default pill. The choice is made once, while
 * the widget is built, and the questions that decide it also back the dereferences in the
 * constructor, so the two must change together. A tap on a call record runs from the mouse handler
 * to a coroutine that works out whom to call and hands the id to the chat actions.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/custom_message.h"

#include "core/theme/app_theme.h"
#include "domain/chat/media_item.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/utils/chat_actions_handler.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/file_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_parts.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "shared/utils/toast_utils.h"

#include <QFont>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velora {

namespace {
constexpr int kCallFontPx = 16;
constexpr int kCallIcon = 28;
constexpr int kCallGap = 8;
const QColor kNearBlack(0x21, 0x21, 0x21);

QFont callFont() {
    QFont font;
    font.setFamilies(AppTheme::lightTheme().fontFamilies);
    font.setPixelSize(kCallFontPx);
    return font;
}

// The pill asks for its own family first; the theme's families follow as fallbacks for what it
// lacks.
QFont pillFont() {
    QFont font;
    QStringList families{QStringLiteral("NotoSansSC")};
    families.append(AppTheme::lightTheme().fontFamilies);
    font.setFamilies(families);
    font.setPixelSize(12);
    return font;
}
}  // namespace

// The first match wins: a video message that also has a file name gets the video bubble, not the
// file card. An absent file name and an empty one both count as no name.
CustomMessage::Kind CustomMessage::chooseView(const ChatMessage& message) {
    if (message.richTextPieces()) return Kind::richText;
    if (isVideoMessage(message)) return Kind::video;
    if (!message.fileName().value_or(QString()).isEmpty()) return Kind::file;
    // Decoding doubles as the test; the result is dropped here and the constructor decodes the
    // same data again.
    if (CallMessageData::fromCustomData(message.customData())) return Kind::call;
    return Kind::fallback;
}

CustomMessage::CustomMessage(Inputs inputs, QWidget* parent) : QWidget(parent), kind_(chooseView(inputs.message)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const ChatMessage& message = inputs.message;
    switch (kind_) {
    case Kind::richText:
        // The pieces can be dereferenced because this kind is chosen only when they are present,
        // even if the list is empty.
        content_ = new RichTextContent({message, *message.richTextPieces(), message.isSelf(), inputs.ownUserId,
                                        inputs.container, inputs.previewWithConversation, inputs.mediaList,
                                        inputs.sameKindOnly, inputs.textScale},
                                       this);
        break;
    case Kind::video:
        content_ = new VideoMessage(message, inputs.previewWithConversation, inputs.mediaList, inputs.sameKindOnly, this);
        break;
    case Kind::file:
        content_ = new FileMessageWidget(message, this);
        break;
    case Kind::call:
        // The same holds for the call record: this kind means that decoding this very data has
        // just succeeded.
        content_ = new CallMessageWidget(message, *CallMessageData::fromCustomData(message.customData()),
                                         inputs.ownUserId, inputs.container, this);
        break;
    case Kind::fallback:
        content_ = new DefaultCustomMessage(message, this);
        break;
    }
    layout->addWidget(content_);
}

CallMessageWidget::CallMessageWidget(ChatMessage message, CallMessageData call, std::optional<QString> ownUserId,
                                     QPointer<ProviderContainer> container, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), call_(std::move(call)), ownUserId_(std::move(ownUserId)),
      container_(std::move(container)) {
    // The parameters have been moved from by now, so the body reads the members. The sentence is
    // built once and then shared by measuring and painting; a missing nickname or own id goes in
    // as an empty string.
    initMessageIcons();
    status_ = call_.getStatusText(message_.senderNickname().value_or(QString()), ownUserId_.value_or(QString()));
    setCursor(Qt::PointingHandCursor);
}

std::optional<QString> CallMessageWidget::callBackTarget(const ChatMessage& message, const CallMessageData& call,
                                                         const std::optional<QString>& ownUserId) {
    const QString conversation = message.conversationID();
    // The prefix is four characters long: "c2c_alice" gives "alice". A bare "c2c_" gives no target
    // and does not fall through to the group rule.
    if (conversation.startsWith(QLatin1String("c2c_"))) {
        const QString peer = conversation.mid(4);
        return peer.isEmpty() ? std::nullopt : std::optional<QString>(peer);
    }
    // Without a known own id the comparison is against an empty string, so a named inviter of a
    // group call counts as someone else.
    if (!call.groupID.isEmpty() && !call.inviter.isEmpty() && call.inviter != ownUserId.value_or(QString()))
        return call.inviter;
    return std::nullopt;
}

QCoro::Task<> CallMessageWidget::handleCallBack() {
    const std::optional<QString> target = callBackTarget(message_, call_, ownUserId_);
    if (!target) {
        ToastUtils::showCenterToast(this, QStringLiteral("无法发起回拨"));
        co_return;
    }
    Log::i(QStringLiteral("点击通话消息回拨: ") + *target + QStringLiteral(", 类型: ") +
           (isVideo() ? QStringLiteral("视频") : QStringLiteral("语音")));
    // The container handed in is preferred; once it is gone or was never given, one is looked up
    // from the widget. With neither, the handlers get a null notifier.
    ProviderContainer* container = container_ ? container_.data() : containerFor(this);
    QPointer<ChatNotifier> notifier = container ? container->read(chatProvider, message_.conversationID()) : nullptr;
    // The widget may be destroyed while the call is being set up, so nothing after the await may
    // read its members.
    if (isVideo()) co_await ChatActionsHandler::handleVideoCall(this, notifier, *target);
    else co_await ChatActionsHandler::handleVoiceCall(this, notifier, *target);
}

// Must agree with the painting below: a sentence 100 wide gives 100 + 8 + 28 = 136.
QSize CallMessageWidget::sizeHint() const {
    const int text = QFontMetrics(callFont()).horizontalAdvance(status_);
    return {text + kCallGap + kCallIcon, std::max(kCallIcon, QFontMetrics(callFont()).height())};
}

void CallMessageWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor colour = message_.isSelf() ? QColor(Qt::white) : kNearBlack;
    p.setFont(callFont());
    p.setPen(colour);
    const int text = QFontMetrics(callFont()).horizontalAdvance(status_);
    p.drawText(QRect(0, 0, text, height()), Qt::AlignLeft | Qt::AlignVCenter, status_);
    // Drawn for the screen's pixel ratio, so the icon stays sharp on a scaled display.
    const QPixmap icon = messageIcon(isVideo() ? MessageIcons::callVideo : MessageIcons::callVoice,
                                     QSize(kCallIcon, kCallIcon), colour, devicePixelRatioF());
    p.drawPixmap(QPointF(text + kCallGap, (height() - kCallIcon) / 2.0), icon);
}

void CallMessageWidget::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the widget does not call, so a press can be taken back by dragging away.
    // The task is not awaited; the coroutine carries on by itself.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) handleCallBack();
    QWidget::mouseReleaseEvent(event);
}

// Only an absent text gets the default label; a text that is present but empty is kept as it is.
DefaultCustomMessage::DefaultCustomMessage(ChatMessage message, QWidget* parent)
    : QWidget(parent), text_(message.text().value_or(QStringLiteral("自定义消息"))) {}

QSize DefaultCustomMessage::sizeHint() const {
    const QFontMetrics metrics(pillFont());
    // The extra 24 and 8 are the 12 and 4 of padding on each side that painting takes off again;
    // change them together.
    return {metrics.horizontalAdvance(text_) + 24, metrics.height() + 8};
}

void DefaultCustomMessage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pill keeps its natural size in a larger widget and shrinks to a smaller one. A pill 84
    // wide in a widget of 200 starts at (200 - 84) / 2 = 58.
    const QSize pill = sizeHint().boundedTo(size());
    const QRectF box(QPointF((width() - pill.width()) / 2.0, (height() - pill.height()) / 2.0), QSizeF(pill));
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    p.fillPath(path, BubbleColors::peerBubble);
    p.setFont(pillFont());
    p.setPen(BubbleColors::secondaryText);
    p.drawText(box.adjusted(12, 4, -12, -4), Qt::AlignCenter, text_);
}

}  // namespace velora
