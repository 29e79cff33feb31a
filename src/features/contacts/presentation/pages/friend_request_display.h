#pragma once

#include "im/im_managers/contact_application.h"
#include "domain/contacts/contact.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace velora {

class ProviderContainer;

// What the friend request pages show of one application, given the
// applicant's profile when its lookup found one.
namespace FriendRequestDisplay {

inline const QString kGreeting = QStringLiteral("我通过了你的朋友验证请求，现在我们可以开始聊天了");

// The profile's display name, else the application's nickname, else its user
// id (all trimmed), else "未知用户".
QString name(const ContactApplication& application, const std::optional<Contact>& profile);
// The profile's "UserName", else the application's user id, else "--".
QString veloraId(const ContactApplication& application, const std::optional<Contact>& profile);
QString faceUrl(const ContactApplication& application, const std::optional<Contact>& profile);

// Sends the greeting to the new friend and hands the sent message to that
// chat's state when one is held. Failures are logged only.
QCoro::Task<> sendGreeting(ProviderContainer* container, QString userID);

// After a successful acceptance: saves the trimmed remark when there is one
// (then refreshes the contact list) and sends the greeting. The outcome text.
QCoro::Task<QString> finishAcceptance(ProviderContainer* container, QString userID, QString remark);

// The applicant's card: avatar, name, "Velora号：" + number, the greeting
// box when asked and not empty, and the remark field (`remark` filled in,
// `remarkLimit` characters). The field comes back through `remarkEdit`.
QWidget* infoCard(QWidget* parent, const ContactApplication& application, const std::optional<Contact>& profile,
                  bool withGreeting, const QString& remark, int remarkLimit, QLineEdit** remarkEdit);

// "同意" and "拒绝" under each other in `column`, or the grey "已发送申请"
// box for an application the user sent. The busy one shows a spinner.
struct AnswerButtons {
    QPushButton* accept = nullptr;
    QPushButton* reject = nullptr;
};
AnswerButtons answerButtons(QWidget* parent, QVBoxLayout* column, bool incoming, bool acceptBusy, bool rejectBusy,
                            const QString& rejectColor);

}  // namespace FriendRequestDisplay

}  // namespace velora
