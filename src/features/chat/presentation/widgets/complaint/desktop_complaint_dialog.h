#pragma once

// The report form: one reason from a fixed list, an optional description,
// and a submit that closes the form and thanks the user. Nothing is sent
// or kept: the reason and the description go away with the form.

#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velora {

class Spinner;

class DesktopComplaintDialog : public WindowCard {
    Q_OBJECT
public:
    enum class Reason { political, porn, violence, fraud, spam, other };
    static constexpr int kDescriptionLimit = 200;
    static constexpr int kSubmitDelayMs = 500;
    static inline const QString kThanks = QStringLiteral("投诉已提交，感谢您的反馈");
    static inline const QString kChooseReason = QStringLiteral("请选择投诉原因");

    static QString label(Reason reason);
    static int chipWidth(Reason reason);

    // Opens the form over the window of `context`; completes when it closes.
    static QCoro::Task<> show(QWidget* context);
    static DesktopComplaintDialog* openDialog(const QWidget* context) {
        return openIn<DesktopComplaintDialog>(context);
    }

    std::optional<Reason> reason() const { return reason_; }
    bool isSubmitting() const { return submitting_; }
    QAbstractButton* chip(Reason reason) const;
    QPushButton* submitButton() const { return submit_; }
    QPlainTextEdit* description() const { return description_; }
    QLabel* counter() const { return counter_; }

    void chooseReason(Reason reason);
    void submit();

private:
    explicit DesktopComplaintDialog(QWidget* context);
    void refresh();

    std::optional<Reason> reason_;
    bool submitting_ = false;
    QList<QAbstractButton*> chips_;
    QPlainTextEdit* description_;
    QLabel* counter_;
    QPushButton* submit_;
    Spinner* ring_;
};

}  // namespace velora
