#pragma once

#include "features/contacts/presentation/group_pages/desktop_group_detail_page.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QString>

class QLabel;
class QPushButton;

namespace velora {

// One group as a full page of the narrow layout: the panel's cards under an
// app bar titled with the member count, plus the entry into the chat, the
// notice shown on the page, the ban on adding members and the quit sheet.
// The management page and the chat history are pushed onto the router.
class MobileGroupDetailPage : public DesktopGroupDetailPage {
    Q_OBJECT
public:
    MobileGroupDetailPage(ProviderContainer* container, QString groupID, QWidget* parent = nullptr);

    QString title() const;

protected:
    QWidget* buildNonMember(QWidget* parent) override;
    void addNoticeSection(QWidget* card, QVBoxLayout* layout, const Group& group, bool manager) override;
    void addLeadingSettingsRows(QWidget* card, QVBoxLayout* layout) override;
    void addExtraSwitches(QWidget* card, QVBoxLayout* layout) override;
    void openManagePage() override;
    void openChatHistory() override;
    void confirmQuitGroup() override;
    void rebuilt() override { updateTitle(); }

private:
    void updateTitle();
    void push(const QString& location);
    QCoro::Task<> editNotification();
    QCoro::Task<> showFinalQuitDialog(QString groupName, bool deleteConversation);

    QLabel* title_ = nullptr;
};

// The quit sheet at the window's bottom: "退出群聊 <name>", the
// "保留聊天记录" box (unticked: the conversation is deleted), "确认退出" and
// "取消".
class GroupQuitSheet : public WindowCard {
    Q_OBJECT
public:
    GroupQuitSheet(QWidget* context, const QString& groupName);
    static GroupQuitSheet* openSheet(QWidget* context) { return openIn<GroupQuitSheet>(context); }

    bool deletesConversation() const { return deleteConversation_; }
    QPushButton* keepBox() const { return keep_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    void redrawBox();

    bool deleteConversation_ = true;
    QPushButton* keep_ = nullptr;
    QLabel* mark_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// "群公告": the whole notice, selectable, with "关闭".
class GroupNoticePreview : public WindowCard {
    Q_OBJECT
public:
    GroupNoticePreview(QWidget* context, const QString& notice);
    static GroupNoticePreview* openDialog(QWidget* context) { return openIn<GroupNoticePreview>(context); }
    QLabel* text() const { return text_; }
    QPushButton* closeButton() const { return close_; }

private:
    QLabel* text_ = nullptr;
    QPushButton* close_ = nullptr;
};

}  // namespace velora
