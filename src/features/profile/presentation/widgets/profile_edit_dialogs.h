#pragma once

#include "features/profile/presentation/widgets/profile_card_parts.h"
#include "platform/clock/clock.h"
#include "shared/utils/outcome.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velora {

// One text field with a confirm button (the nickname, the public account
// number). The save callback gets the trimmed text and answers true when it
// saved; the dialog then closes.
class EditTextSheet : public ProfileCard {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 20;  // characters (code points)
    using Save = std::function<QCoro::Task<bool>(QString text)>;

    // Completes with true when the value was saved, false when the dialog
    // was closed any other way.
    static QCoro::Task<bool> show(QWidget* context, QString hint, QString initialValue, Save onSave, QString title);
    static EditTextSheet* openDialog(const QWidget* context) { return openIn<EditTextSheet>(context); }

    QLineEdit* field() const { return field_; }

private:
    EditTextSheet(QWidget* context, const QString& title, const QString& hint, const QString& value, Save onSave);
    QCoro::Task<> confirm();

    QLineEdit* field_ = nullptr;
    Save onSave_;
};

// The gender choice: "女" (2) and "男" (1). Confirming the choice it was
// opened with closes it without saving; a failed save keeps it open.
class GenderEditDialog : public ProfileCard {
    Q_OBJECT
public:
    using Save = std::function<QCoro::Task<Outcome>(int gender)>;

    // `currentGender`: 1 male, 2 female, 0 none. Completes with true when it
    // ended with a save or with confirming the unchanged choice.
    static QCoro::Task<bool> show(QWidget* context, int currentGender, Save onSave,
                                  std::function<void(QString)> onError);
    static GenderEditDialog* openDialog(const QWidget* context) { return openIn<GenderEditDialog>(context); }

    int selected() const { return selected_; }
    QPushButton* femaleRow() const { return female_; }
    QPushButton* maleRow() const { return male_; }

private:
    GenderEditDialog(QWidget* context, int current, Save onSave, std::function<void(QString)> onError);
    void select(int gender);
    QCoro::Task<> confirm();

    int current_;
    int selected_;
    Save onSave_;
    std::function<void(QString)> onError_;
    QPushButton* female_ = nullptr;
    QPushButton* male_ = nullptr;
    QLabel* femaleCheck_ = nullptr;
    QLabel* maleCheck_ = nullptr;
};

// The change of the phone number with an SMS code: the current number
// (masked until the eye shows it in full), the new number, the code with its
// send button and the confirm button. The countdown of the send button lives
// with the dialog only.
class CaptchaModal : public ProfileCard {
    Q_OBJECT
public:
    static constexpr int kPhoneLength = 11;
    static constexpr int kCodeLength = 6;
    static constexpr int kCountdownSeconds = 60;
    using Confirm = std::function<QCoro::Task<Outcome>(QString phone, QString code)>;
    // No answer counts as a failure without text.
    using SendCode = std::function<QCoro::Task<std::optional<Outcome>>(QString phone)>;

    // Completes with true after a successful change, false otherwise.
    static QCoro::Task<bool> show(QWidget* context, QString phone, std::optional<QString> phoneMasked,
                                  Confirm onConfirm, SendCode onSendCaptcha);
    static CaptchaModal* openDialog(const QWidget* context) { return openIn<CaptchaModal>(context); }
    ~CaptchaModal() override;

    QLabel* currentNumber() const { return current_; }
    QPushButton* eyeButton() const { return eye_; }
    QLineEdit* phoneField() const { return phoneField_; }
    QLineEdit* codeField() const { return codeField_; }
    QPushButton* sendButton() const { return send_; }
    int countdown() const { return countdown_; }
    bool isSending() const { return sending_; }

private:
    CaptchaModal(QWidget* context, QString phone, std::optional<QString> masked, Confirm onConfirm,
                 SendCode onSend);
    void showNumber();
    void showCountdown();
    void tick();
    QCoro::Task<> sendCode();
    QCoro::Task<> confirm();

    QString phone_;
    std::optional<QString> masked_;
    Confirm onConfirm_;
    SendCode onSend_;
    bool maskedShown_ = true;
    bool sending_ = false;
    int countdown_ = 0;
    ClockTimer timer_;
    QLabel* current_ = nullptr;
    QPushButton* eye_ = nullptr;
    QLineEdit* phoneField_ = nullptr;
    QLineEdit* codeField_ = nullptr;
    QPushButton* send_ = nullptr;
};

}  // namespace velora
