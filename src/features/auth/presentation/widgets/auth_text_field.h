#pragma once

#include "features/auth/presentation/widgets/auth_icons.h"

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace velora {

// One input of the account forms: an optional caption above, a rounded box
// with an optional leading icon, the line edit, a clear button (×) while it
// holds text and an optional trailing view, and the small red error line
// under the box (shown only for a non-empty error).
class AuthTextField : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString objectName;
        QString caption;
        QString hint;
        std::optional<AuthIcon> leadingIcon;
        std::optional<int> maxLength;  // in characters (code points)
        bool digitsOnly = false;
        bool masked = false;       // a password field, shown as "•"
        bool clearButton = false;
        QWidget* trailing = nullptr;  // placed at the box's end (taken over)
        double scale = 1.0;
    };

    explicit AuthTextField(Params params, QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return edit_; }
    QString text() const;
    QLabel* errorLabel() const { return error_; }
    QLabel* captionLabel() const { return caption_; }
    QToolButton* clearButton() const { return clear_; }
    QWidget* box() const { return box_; }

    void setError(const std::optional<QString>& error);
    void setMasked(bool masked);
    // Redraws the fonts and metrics for another text scale.
    void setScale(double scale);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyScale();
    void applyEditFont();
    void showClearButton();

    Params params_;
    QLabel* caption_ = nullptr;
    QWidget* box_ = nullptr;
    QLabel* leading_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QToolButton* clear_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace velora
