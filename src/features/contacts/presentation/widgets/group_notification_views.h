#pragma once

#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace velora {

class ProviderContainer;
class Spinner;

// The longest group notice, in characters (code points).
inline constexpr int kGroupNotificationLimit = 120;

// The group notice of the desktop group panel: 420 wide and 60 % of the
// window high. It shows the notice and, when the caller allows it, edits it
// in place; a save keeps it open in view mode. The notice is plain text.
class GroupNotificationDialog : public WindowCard {
    Q_OBJECT
public:
    static GroupNotificationDialog* show(QWidget* context, QString groupID, QString notification, bool canEdit);
    static GroupNotificationDialog* openDialog(QWidget* context) { return openIn<GroupNotificationDialog>(context); }

    bool isEditing() const { return editing_; }
    bool isSaving() const { return saving_; }
    QPushButton* editButton() const { return edit_; }
    QPushButton* closeButton() const { return close_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* saveButton() const { return save_; }
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* counter() const { return counter_; }
    // The text view mode shows ("暂无群公告" when the notice is blank).
    QString shownText() const;
    // Whether the counter is drawn in red.
    bool counterOverLimit() const;

private:
    GroupNotificationDialog(QWidget* context, ProviderContainer* container, QString groupID, QString notification,
                            bool canEdit);
    void refresh();
    QCoro::Task<> save();

    QPointer<ProviderContainer> container_;
    QString groupID_;
    QString original_;
    bool canEdit_;
    bool editing_ = false;
    bool saving_ = false;
    QPushButton* edit_ = nullptr;
    QPushButton* close_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QLabel* view_ = nullptr;
    QLabel* empty_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    Spinner* spinner_ = nullptr;
};

// The compact notice editor of the narrow group page: a card 260 wide whose
// field holds at most 120 characters. A click outside does not close it.
class EditGroupNotificationSheet : public WindowCard {
    Q_OBJECT
public:
    // Completes with true after a successful save, false when closed otherwise.
    static QCoro::Task<bool> show(QWidget* context, QString groupID, QString notification);
    static EditGroupNotificationSheet* openSheet(QWidget* context) {
        return openIn<EditGroupNotificationSheet>(context);
    }

    bool isSaving() const { return saving_; }
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* counter() const { return counter_; }
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* closeButton() const { return close_; }

private:
    EditGroupNotificationSheet(QWidget* context, ProviderContainer* container, QString groupID, QString notification);
    QCoro::Task<> confirm();

    QPointer<ProviderContainer> container_;
    QString groupID_;
    bool saving_ = false;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* counter_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* close_ = nullptr;
    Spinner* spinner_ = nullptr;
};

}  // namespace velora
