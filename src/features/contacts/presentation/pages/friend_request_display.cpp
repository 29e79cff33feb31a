/*
 * Works out what to show for a friend application, builds its card and answer buttons, and carries
 * out what follows an acceptance. The text helpers prefer the looked-up profile and otherwise use
 * the application's own fields, and the card is filled from them. After an acceptance a remark is
 * saved before the greeting is sent, and the container is held weakly because it may go away
 * during an await. The widgets are handed back to the caller, who connects their signals.
 */
#include "features/contacts/presentation/pages/friend_request_display.h"

#include "im/im_managers/friendship_manager.h"
#include "im/im_managers/message_manager.h"
#include "shared/services/chat_holders.h"
#include "features/contacts/presentation/providers/contacts_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"

#include <QPointer>

namespace velora::FriendRequestDisplay {

// A profile replaces the nickname altogether: if its display name is blank, the user id comes next
// and the nickname is not tried. Without a profile, a nickname of "  Li " is shown as "Li".
QString name(const ContactApplication& application, const std::optional<Contact>& profile) {
    const QString shown = (profile ? profile->displayName() : application.nickname).trimmed();
    if (!shown.isEmpty()) return shown;
    const QString id = application.userID.trimmed();
    return id.isEmpty() ? QStringLiteral("未知用户") : id;
}

// A profile without a number falls through to the application's user id. The number is returned as
// the profile gives it, while the id is trimmed first.
QString veloraId(const ContactApplication& application, const std::optional<Contact>& profile) {
    if (profile) {
        const QString number = profile->veloraId();
        if (!number.isEmpty()) return number;
    }
    const QString id = application.userID.trimmed();
    return id.isEmpty() ? QStringLiteral("--") : id;
}

// A profile decides alone here: if its avatar address is empty, the application's is not used
// instead.
QString faceUrl(const ContactApplication& application, const std::optional<Contact>& profile) {
    return profile ? profile->faceUrl : application.faceUrl;
}

QCoro::Task<> sendGreeting(ProviderContainer* container, QString userID) {
    QPointer<ProviderContainer> holders(container);
    QString senderName = QStringLiteral("我");
    if (holders) {
        const std::optional<QString> own = holders->read(userInfoProvider)->state().nickname;
        if (own && !own->isEmpty()) senderName = *own;
    }
    const MessageSendResult sent = co_await MessageManager::sendTextMessage(kGreeting, {}, userID, senderName);
    // The message is tested as well as the code, because it is dereferenced below.
    if (sent.code != 0 || !sent.message) {
        Log::w(QStringLiteral("好友验证通过消息发送失败，code=%1").arg(sent.code));
        co_return;
    }
    // The conversation id is the prefix plus the user id, so user "42" gives "c2c_42".
    const QString conversationID = QStringLiteral("c2c_") + userID;
    // Only a chat state already held shows it; none is created for this.
    const auto& add = ChatHolders::current().addMessage;
    // The container is tested again, since it may have been destroyed while the message was being
    // sent.
    if (holders && add) add(*holders, conversationID, *sent.message);
}

QCoro::Task<QString> finishAcceptance(ProviderContainer* container, QString userID, QString remark) {
    QPointer<ProviderContainer> holders(container);
    // The acceptance has already succeeded at this point, so a remark that cannot be saved changes
    // only this text and does not hold back the greeting.
    QString outcome = QStringLiteral("已同意好友申请");
    remark = remark.trimmed();
    if (!remark.isEmpty()) {
        const bool saved = co_await FriendshipManager::setFriendRemark(remark, userID);
        if (saved) {
            // The refresh is awaited, so the greeting is sent only after it has finished.
            if (holders) co_await holders->read(contactsProvider)->refresh();
        } else {
            outcome = QStringLiteral("已同意好友申请，备注保存失败");
        }
    }
    // The greeting reports nothing back, so a failed one leaves the outcome text as it is.
    co_await sendGreeting(holders, userID);
    co_return outcome;
}

}  // namespace velora::FriendRequestDisplay

#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "shared/widgets/avatar/user_avatar.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/inputs/text_limit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora::FriendRequestDisplay {

// The card is created under `parent`. `remarkEdit` must not be null, as it is written without a
// test, and the field it returns lives only as long as the card.
QWidget* infoCard(QWidget* parent, const ContactApplication& application, const std::optional<Contact>& profile,
                  bool withGreeting, const QString& remark, int remarkLimit, QLineEdit** remarkEdit) {
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("friendRequestCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#friendRequestCard{background:white;border-radius:10px;}"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);

    auto* person = new QHBoxLayout;
    person->setSpacing(12);
    // The name is resolved once, so that the avatar and the label cannot differ.
    const QString shownName = name(application, profile);
    UserAvatar::Params face;
    face.faceUrl = faceUrl(application, profile);
    face.name = shownName;
    face.size = 52;
    face.radius = 6;
    person->addWidget(new UserAvatar(face, card));
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(DialogParts::plainLabel(card, QStringLiteral("friendRequestName"), shownName,
                                             QStringLiteral("font-size:16px;font-weight:600;color:#1A1A1A;")));
    names->addWidget(DialogParts::plainLabel(card, QStringLiteral("friendRequestNumber"),
                                             QStringLiteral("Velora号：") + veloraId(application, profile),
                                             QStringLiteral("font-size:13px;color:#8A8A8A;")));
    person->addLayout(names, 1);
    col->addLayout(person);
    col->addSpacing(8);

    const QString caption = QStringLiteral("font-size:13px;color:#8A8A8A;");
    // An absent wording becomes an empty one, so the test below covers both cases.
    const QString wording = application.addWording.value_or(QString());
    if (withGreeting && !wording.isEmpty()) {
        col->addWidget(DialogParts::plainLabel(card, QStringLiteral("friendRequestGreetingLabel"),
                                               QStringLiteral("打招呼内容"), caption));
        QLabel* box = DialogParts::plainLabel(card, QStringLiteral("friendRequestGreeting"), wording,
                                              QStringLiteral("font-size:14px;color:#1A1A1A;background:#F5F5F5;"
                                                             "border-radius:6px;padding:8px 10px;"));
        box->setWordWrap(true);
        col->addWidget(box);
    }
    col->addWidget(DialogParts::plainLabel(card, QStringLiteral("friendRequestRemarkLabel"), QStringLiteral("备注"),
                                           caption));
    auto* edit = new QLineEdit(card);
    edit->setObjectName(QStringLiteral("friendRequestRemark"));
    edit->setPlaceholderText(QStringLiteral("添加备注"));
    edit->setFixedHeight(36);
    edit->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid #E5E5E5;border-radius:6px;padding:0 10px;"
                                       "font-size:14px;color:#1A1A1A;background:white;}"
                                       "QLineEdit:focus{border-color:#0093FF;}"));
    limitCodePoints(edit, remarkLimit);
    edit->setText(remark);
    col->addWidget(edit);
    *remarkEdit = edit;
    return card;
}

// For an application the user sent, both returned pointers stay null and callers must test them
// before connecting anything.
AnswerButtons answerButtons(QWidget* parent, QVBoxLayout* column, bool incoming, bool acceptBusy, bool rejectBusy,
                            const QString& rejectColor) {
    AnswerButtons out;
    if (!incoming) {
        QLabel* sent = DialogParts::plainLabel(parent, QStringLiteral("friendRequestSent"), QStringLiteral("已发送申请"),
                                               QStringLiteral("font-size:15px;color:#8A8A8A;background:#F0F0F0;"
                                                              "border-radius:8px;padding:12px;"));
        sent->setAlignment(Qt::AlignCenter);
        column->addWidget(sent);
        return out;
    }
    auto button = [&](const QString& text, const QString& name, const QString& color, bool busy) {
        // A busy button drops its text so that the spinner stands alone; the fixed height keeps
        // the button from shrinking.
        auto* b = new QPushButton(busy ? QString() : text, parent);
        b->setObjectName(name);
        b->setCursor(Qt::PointingHandCursor);
        b->setFixedHeight(44);
        b->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;background:white;color:%1;"
                                        "font-size:15px;font-weight:500;}QPushButton:hover{background:#F7F8FA;}")
                             .arg(color));
        Spinner* spinner = DialogParts::buttonSpinner(b, QColor(color));
        // Both buttons own a spinner, and only the busy one shows it. Callers change the busy
        // state by building the buttons anew.
        spinner->setVisible(busy);
        column->addWidget(b);
        return b;
    };
    out.accept = button(QStringLiteral("同意"), QStringLiteral("friendRequestAccept"), QStringLiteral("#0093FF"),
                        acceptBusy);
    column->addSpacing(8);
    out.reject = button(QStringLiteral("拒绝"), QStringLiteral("friendRequestReject"), rejectColor, rejectBusy);
    return out;
}

}  // namespace velora::FriendRequestDisplay
