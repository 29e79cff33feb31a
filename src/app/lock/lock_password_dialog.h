#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QGraphicsOpacityEffect;
class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace velora {

class BusySpinner;
class DesktopCenteredInput;

// The set-lock-password dialog: a card over a dimmed window with the password
// and its confirmation. Saving stores the password as a salted hash for the
// signed-in user and tells the main window ("lockPasswordUpdated"). The
// outcome callback runs once: true after a save, false otherwise.
class LockPasswordDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinLength = 4;

    LockPasswordDialog(std::function<void(bool)> onOutcome, QWidget* parent);

    QLineEdit* passwordField() const;
    QLineEdit* confirmField() const;
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* closeButton() const { return close_; }
    bool isSaving() const { return saving_; }

    QCoro::Task<> save();
    void cancel();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setSaving(bool saving);
    void finish(bool outcome);

    std::function<void(bool)> onOutcome_;
    QWidget* card_ = nullptr;
    DesktopCenteredInput* password_ = nullptr;
    DesktopCenteredInput* confirmInput_ = nullptr;
    QPushButton* confirm_ = nullptr;
    BusySpinner* spinner_ = nullptr;
    QPushButton* close_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    qreal progress_ = 0;
    bool saving_ = false;
    bool finished_ = false;
};

}  // namespace velora
