#pragma once

#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace velora {

// The modal confirmation card drawn over its window. Clicking outside the card
// dismisses it.
class ConfirmDialog : public QWidget {
    Q_OBJECT
public:
    ConfirmDialog(QWidget* window, const QString& title, const QString& content, const QString& confirmText,
                  bool isDangerous);
    ~ConfirmDialog() override;
    QPushButton* confirmButton() const { return confirm_; }
    QPushButton* cancelButton() const { return cancel_; }
    QWidget* card() const { return card_; }

Q_SIGNALS:
    // true when confirmed, false when cancelled or dismissed.
    void finished(bool confirmed);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void close(bool confirmed);
    QWidget* card_ = nullptr;
    QPushButton* confirm_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool done_ = false;
};

class DialogUtil {
public:
    // Completes with true after a confirmation, with nothing after "取消" or a
    // dismissal. No nested event loop: the answer is awaited as a signal.
    static QCoro::Task<std::optional<bool>> showConfirmDialog(QWidget* context, QString title, QString content,
                                                              QString confirmText = QStringLiteral("确定"),
                                                              bool isDangerous = false,
                                                              std::function<void()> onConfirm = {});
    // The dialog now open over the window of `context`, or nullptr.
    static ConfirmDialog* openDialog(QWidget* context);
};

}  // namespace velora
