#pragma once

#include "domain/contacts/contact.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace velora {

// What the friend menu asks for.
enum class FriendMenuAction { sendMessage, editRemark, deleteFriend };

// The sheet at the window's bottom that a long press or a right click on a
// friend opens: the friend's avatar, name and nickname line, then "发消息",
// "修改备注" and "删除好友" (red). Choosing closes it, then runs `onChoice`.
class FriendMenuSheet : public WindowCard {
    Q_OBJECT
public:
    static FriendMenuSheet* open(QWidget* context, const Contact& contact,
                                 std::function<void(FriendMenuAction)> onChoice);
    static FriendMenuSheet* openDialog(QWidget* context) { return openIn<FriendMenuSheet>(context); }

    QPushButton* button(FriendMenuAction action) const;
    const Contact& contact() const { return contact_; }

private:
    FriendMenuSheet(QWidget* context, Contact contact, std::function<void(FriendMenuAction)> onChoice);

    Contact contact_;
    QPushButton* buttons_[3] = {};
};

// "修改备注": one field pre-filled with the friend's full remark (at most
// 100 characters). "确定" with a blank text says "备注不能为空" and stays open.
class RemarkDialog : public WindowCard {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 100;

    // Completes with the trimmed remark, or nothing when cancelled.
    static QCoro::Task<std::optional<QString>> show(QWidget* context, Contact contact);
    static RemarkDialog* openDialog(QWidget* context) { return openIn<RemarkDialog>(context); }

    QLineEdit* field() const { return field_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* confirmButton() const { return confirm_; }

private:
    RemarkDialog(QWidget* context, const Contact& contact);
    void confirm();

    QLineEdit* field_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* confirm_ = nullptr;
    std::optional<QString> remark_;
};

}  // namespace velora
