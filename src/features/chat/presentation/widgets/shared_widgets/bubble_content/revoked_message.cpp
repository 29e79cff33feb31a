/*
 * Builds the line that stands in for a revoked message, from a sentence, a remove button and,
 * where allowed, a re-edit button. The two static functions work on the message alone, and the
 * constructor uses them for the label and for the choice of buttons. Clicks go straight to the
 * callbacks given by the caller; the widget itself changes nothing.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/revoked_message.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QPushButton>
#include <QToolButton>

namespace velora {

// The wording depends on who revoked and whose message it was. With a known revoker, the user's
// own id is tested first and gives "你"; anyone else is named. If Bob revokes Ann's message, the
// line reads "Bob 撤回了Ann的一条消息"; if Ann does it herself, "Ann 撤回了一条消息".
QString RevokedMessage::buildRevokedText(const ChatMessage& message, bool ownSide,
                                         const std::optional<QString>& ownUserId) {
    const QString sender = message.senderNickname().value_or(QString());
    const std::optional<QString>& revoker = message.revokerID();
    if (revoker && !revoker->isEmpty()) {
        // Without a sender id this is false, and the sentence then takes the form that names the
        // sender separately.
        const bool revokerIsSender = message.senderID() && *revoker == *message.senderID();
        if (ownUserId && *revoker == *ownUserId)
            return revokerIsSender ? QStringLiteral("你撤回了一条消息")
                                   : QStringLiteral("你撤回了") + sender + QStringLiteral("的一条消息");
        // A revoker the service names without a nickname is shown by id.
        const QString nick = message.revokerNickname() && !message.revokerNickname()->isEmpty()
                                 ? *message.revokerNickname()
                                 : *revoker;
        if (!revokerIsSender) return nick + QStringLiteral(" 撤回了") + sender + QStringLiteral("的一条消息");
        return nick + QStringLiteral(" 撤回了一条消息");
    }
    // With no revoker given, the sender is taken to have revoked the message, and the side alone
    // picks the subject.
    if (ownSide) return QStringLiteral("你撤回了一条消息");
    return sender + QStringLiteral(" 撤回了一条消息");
}

// Stricter than the sentence: without a revoker id an own message still reads "你撤回了一条消息", but
// re-editing is not offered. It is not offered either when somebody else revoked the user's
// message.
bool RevokedMessage::canReedit(const ChatMessage& message, bool ownSide, const std::optional<QString>& ownUserId) {
    return ownSide && ownUserId && message.revokerID() && *message.revokerID() == *ownUserId;
}

RevokedMessage::RevokedMessage(ChatMessage message, bool ownSide, std::optional<QString> ownUserId,
                               std::function<void()> onReedit, std::function<void()> onDelete, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* pill = new SystemLinePill(this);
    outer->addStretch();
    outer->addWidget(pill);
    outer->addStretch();

    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    label_ = systemLineLabel(buildRevokedText(message, ownSide, ownUserId), pill);
    row->addWidget(label_, 1);
    row->addSpacing(4);

    auto* remove = new QToolButton(pill);
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setIcon(QIcon(messageIcon(MessageIcons::cancel, QSize(14, 14), BubbleColors::lightIcon,
                                      devicePixelRatioF())));
    remove->setIconSize(QSize(14, 14));
    remove->setFixedSize(16, 16);
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    // The lambda keeps its own copy of the callback, which is only a constructor argument. An
    // empty callback makes the click do nothing.
    connect(remove, &QToolButton::clicked, this, [onDelete] {
        if (onDelete) onDelete();
    });
    row->addWidget(remove);
    delete_ = remove;

    // When this does not hold, reedit_ keeps its null, which is how callers see that the button is
    // not there.
    if (canReedit(message, ownSide, ownUserId)) {
        row->addSpacing(8);
        auto* link = new QPushButton(QStringLiteral("重新编辑"), pill);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        // The link colour is written into the style sheet as text, "#rrggbb", and replaces %1.
        link->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; background: transparent; "
                                           "color: %1; font-size: 12px; }")
                                .arg(BubbleColors::link.name()));
        connect(link, &QPushButton::clicked, this, [onReedit] {
            if (onReedit) onReedit();
        });
        row->addWidget(link);
        reedit_ = link;
    }
}

QString RevokedMessage::text() const { return label_->fullText(); }

}  // namespace velora
