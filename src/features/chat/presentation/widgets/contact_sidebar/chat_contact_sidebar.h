#pragma once

#include "features/contacts/presentation/widgets/contact_detail_body.h"

#include <QCoroTask>
#include <QString>

#include <functional>

namespace velora {

// The right-hand panel of a one-to-one chat: the other user's profile and,
// by friendship, the remark, common groups, chat history, clearing the
// history, pin, do-not-disturb and deleting the friend, or adding the user.
class ChatContactSidebar : public ContactDetailBody {
    Q_OBJECT
public:
    // Trailing texts of the rows are cut to this width.
    static constexpr int kTrailingWidth = 120;

    struct Params {
        QString userID;                 // the other user (the conversation id without "c2c_")
        std::function<void()> onClose;  // the page closes the panel
        // Shows the groups shared with the user (id, display name) inside the
        // panel; completes with the conversation id of the group picked, ""
        // when none was. Without it the row only logs.
        std::function<QCoro::Task<QString>(QString, QString)> openCommonGroups;
        // Shows the history of the conversation (id, group flag, name).
        // Without it the row only logs.
        std::function<void(const QString&, bool, const QString&)> openChatHistory;
    };

    ChatContactSidebar(ProviderContainer* container, Params params, QWidget* parent = nullptr);

    const QString& userID() const { return params_.userID; }
    QString conversationID() const { return ContactDetailBody::conversationID(); }

protected:
    QWidget* buildState(const UserDetailState& state) override;
    void openCommonGroups() override;
    void openChatHistory() override;
    void clearChatHistory() override;
    void friendAdded() override;
    void friendDeleted(bool conversationDeleted) override;

private:
    QWidget* buildStateView(const QString& name, const QString& text, bool retry);
    QCoro::Task<> pickCommonGroup();
    QCoro::Task<> confirmClearChatHistory();

    Params params_;
};

}  // namespace velora
