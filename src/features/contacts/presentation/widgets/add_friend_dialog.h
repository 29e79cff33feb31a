#pragma once

#include "domain/contacts/contact.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

namespace velora {

class ProviderContainer;
class Spinner;

// The form that sends a friend request to a user whose profile is at hand:
// the user's card, a greeting and a remark. It sends through that user's
// detail state.
class AddFriendDialog : public WindowCard {
    Q_OBJECT
public:
    static constexpr int kGreetingLimit = 50;
    static constexpr int kRemarkLimit = 30;

    // Completes with true when the dialog closed after a sent request, false
    // when it was closed any other way. `onAdded` runs after a sent request.
    static QCoro::Task<bool> show(QWidget* context, Contact contact, std::function<void()> onAdded = {});

    // The same form for a caller that sends the request itself: "添加"
    // answers the greeting and the remark as typed (the remark at most
    // kFormRemarkLimit long); the close button or a dismissal answers nothing.
    static constexpr int kFormRemarkLimit = 20;
    struct FormAnswer {
        QString greeting;
        QString remark;
    };
    static QCoro::Task<std::optional<FormAnswer>> ask(QWidget* context, Contact contact);
    // The dialog open over the window of `context`, or nullptr.
    static AddFriendDialog* openDialog(QWidget* context) { return openIn<AddFriendDialog>(context); }

    QLineEdit* greetingEdit() const { return greeting_; }
    QLineEdit* remarkEdit() const { return remark_; }
    QPushButton* addButton() const { return add_; }
    QPushButton* closeButton() const { return close_; }
    bool isSending() const { return sending_; }

private:
    AddFriendDialog(QWidget* context, ProviderContainer* container, Contact contact, std::function<void()> onAdded,
                    bool formOnly = false);
    QCoro::Task<> sendRequest();
    void showSending(bool sending);

    QPointer<ProviderContainer> container_;
    Contact contact_;
    std::function<void()> onAdded_;
    QLineEdit* greeting_ = nullptr;
    QLineEdit* remark_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* close_ = nullptr;
    Spinner* spinner_ = nullptr;
    bool sending_ = false;
    bool formOnly_ = false;
};

}  // namespace velora
