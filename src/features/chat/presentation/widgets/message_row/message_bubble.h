#pragma once

// One message of a conversation as one row: the time header, the selection
// circle, the avatar, the sender name, the bubble with its content, the
// voice transcript, the quote line, the time and read state and the failure
// tips. A revoked message becomes a revoked line, a group tips message a
// tips line. The row keeps no state: its owner builds it again whenever the
// message or a flag changes, and every action is bound by the owner.

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/utils/media_preview_helper.h"
#include "features/chat/presentation/widgets/message_row/message_row_rules.h"
#include "features/chat/presentation/widgets/shared_widgets/message_action_menu.h"
#include "domain/contacts/group_member.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace velora {

class ChatNotifier;
class ProviderContainer;
class ElidedLineLabel;
class HighlightAnimation;

// What the row reads of its window: the text scale and whether the chat
// background is dark. The owner reads it once per build of its rows and
// builds them again when it changes.
struct MessageRowLook {
    double textScale = 1.0;
    bool darkBackground = false;
    bool operator==(const MessageRowLook&) const = default;

    static MessageRowLook of(const QWidget* context);
    // Runs `changed` on every change of the font size or the chat background
    // in `container`, for as long as `watcher` lives.
    static void follow(ProviderContainer* container, QObject* watcher, std::function<void()> changed);
};

class MessageBubble : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    struct Inputs {
        ChatMessage message = {};
        bool showTime = false;
        std::optional<QString> ownUserId = {};
        Action onTap = {};
        std::optional<QList<MessageActionMenuItem>> menuItems = {};
        // When set, the menu's entries are asked for each time it opens, for
        // the row's message at that moment (in place of `menuItems`).
        std::function<QList<MessageActionMenuItem>(const ChatMessage&)> menuItemsAtOpen = {};
        Action onMenuDismissed = {};
        Action onQuoteTap = {};
        bool highlighted = false;
        bool multiSelect = false;
        bool selected = false;
        Action onSelect = {};
        Action onReedit = {};
        Action onDelete = {};
        Action onReadCountTap = {};
        Action onAvatarSecondary = {};
        std::optional<QList<GroupMember>> groupMembers = {};
        std::optional<QString> groupID = {};
        std::optional<QString> searchKeyword = {};
        bool previewWithConversation = false;
        // The list a picture or video of the row opens the preview with, read
        // when it opens; empty: the conversation's chat as it is then.
        MediaListSource mediaList = {};
        bool sameKindOnly = false;
        QWidget* trailingView = nullptr;  // taken over by the row
        // The content of an earlier row of the same message, taken over in
        // place of a new one (see keepsContent).
        QWidget* adoptedContent = nullptr;
        bool othersLayout = false;
        bool hideAvatar = false;
        bool hideReadState = false;
        std::optional<QColor> senderNameColor = {};
        bool avatarOpensProfile = false;
        bool selectableText = false;
        Action onVoiceTextCopy = {};
        Action onVoiceTextForward = {};
        Action onVoiceTextHide = {};
        MessageRowLook look = {};
    };

    // Sends a failed message again through the conversation's chat state;
    // answers the sent message, or none when the resend failed.
    using RetryRunner = std::function<QCoro::Task<std::optional<ChatMessage>>(ChatNotifier&, RetryKind, QString)>;
    // The chat state's own resend unless replaced (tests); an empty runner puts it back.
    static void setRetryRunner(RetryRunner runner);

    static constexpr int kRetryBoxMs = 2000;
    static inline const QString kRetryFailedText = QStringLiteral("重新发送失败");
    static inline const QString kRetryBoxName = QStringLiteral("messageRetryFailedBox");

    explicit MessageBubble(Inputs inputs, QWidget* parent = nullptr);

    RowForm form() const { return form_; }
    const ChatMessage& message() const { return in_.message; }
    const Inputs& inputs() const { return in_; }
    // Hands the bubble's content to a new row of the same message; this
    // bubble, about to go, keeps none.
    QWidget* takeContent();
    bool isHighlighted() const { return in_.highlighted; }
    // The highlight of a row already shown: it fades out over one second.
    void setHighlighted(bool highlighted);
    // The flash around the row, or null (system lines have none).
    HighlightAnimation* highlight() const { return highlight_; }
    bool ownSide() const { return ownSide_; }

    // Parts of the built row, null where the row has none.
    QWidget* selectionCircle() const { return circle_; }
    QWidget* bubbleArea() const { return bubbleArea_; }
    QWidget* bubbleContent() const { return content_; }
    QWidget* statusIndicator() const { return status_; }
    QWidget* avatar() const { return avatar_; }
    ElidedLineLabel* senderName() const { return senderName_; }
    QLabel* quoteLine() const { return quote_; }
    QWidget* metaLine() const { return meta_; }
    QLabel* readStateLabel() const { return readText_; }
    QLabel* failureTips() const { return failureTips_; }
    QWidget* voiceTextBubble() const { return voiceText_; }
    QWidget* unplayedDot() const { return unplayedDot_; }
    QWidget* mainLine() const { return mainLine_; }
    QWidget* revokedLine() const { return revoked_; }

    // The retry that the status indicator offers; empty when none is offered.
    Action retryAction() const { return retry_; }
    // The add-friend link of the failure tips.
    QCoro::Task<> openAddFriend();

    // The private "重新发送失败" box over `window`, removed after two seconds.
    static QWidget* showRetryFailedBox(QWidget* window);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildTimeHeader(QWidget* parent);
    void buildSystemLine();
    void buildFullRow();
    QWidget* buildBubbleColumn(QWidget* parent);
    QWidget* buildBubbleContent(QWidget* parent);
    QWidget* buildAvatar(QWidget* parent);
    QWidget* buildSelectionCircle(QWidget* parent);
    QWidget* buildVoiceText(QWidget* parent);
    QWidget* buildQuote(QWidget* parent);
    QWidget* buildMeta(QWidget* parent);
    QWidget* buildFailureTips(QWidget* parent);
    void applyWidthLimits();
    int px(double points) const;

    Inputs in_;
    RowForm form_;
    bool ownSide_;
    Action retry_;
    QWidget* circle_ = nullptr;
    QWidget* bubbleArea_ = nullptr;
    QWidget* content_ = nullptr;
    QWidget* status_ = nullptr;
    QWidget* avatar_ = nullptr;
    ElidedLineLabel* senderName_ = nullptr;
    QLabel* quote_ = nullptr;
    QWidget* meta_ = nullptr;
    QLabel* readText_ = nullptr;
    QLabel* failureTips_ = nullptr;
    QWidget* voiceText_ = nullptr;
    QWidget* unplayedDot_ = nullptr;
    QWidget* mainLine_ = nullptr;
    QWidget* revoked_ = nullptr;
    HighlightAnimation* highlight_ = nullptr;
    QList<QWidget*> limited_;  // pieces at most 0.6 of the row's width
};

}  // namespace velora
