#pragma once

#include "shared/widgets/dialogs/window_card.h"

#include <QString>

class QPushButton;
class QVBoxLayout;

namespace velora {

class Spinner;

// The frame the profile's small dialogs share: a card 292 wide over the
// dimmed window, a title with a round close button at its right, and at the
// bottom (when asked for) the confirm button "确认", which shows a spinner
// and takes no taps while its operation runs.
class ProfileCard : public WindowCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 292;

    QPushButton* closeButton() const { return close_; }
    QPushButton* confirmButton() const { return confirm_; }
    bool isWorking() const { return working_; }

protected:
    // `dimAlpha`: of the black over the window.
    ProfileCard(QWidget* context, const QString& title, int dimAlpha, const QString& name);
    // The column between the title and the confirm button.
    QVBoxLayout* body() const { return body_; }
    void addConfirmButton(const QString& text = QStringLiteral("确认"));
    void setWorking(bool working);
    // The window the dialog covers, for toasts after it closed.
    QWidget* coveredWindow() const { return parentWidget(); }

private:
    QVBoxLayout* body_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* confirm_ = nullptr;
    Spinner* spinner_ = nullptr;
    bool working_ = false;
    QString confirmText_;

Q_SIGNALS:
    void confirmed();
};

}  // namespace velora
