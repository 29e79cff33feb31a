#pragma once

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;

namespace velora {

// The card that offers the way to the system's notification settings, drawn
// over its window: title "开启消息通知", a line of text and, right-aligned,
// "稍后" and the emphasised "去设置". Clicking outside the card dismisses it.
// It follows the light or dark brightness of its window.
class NotificationPermissionDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 320;

    explicit NotificationPermissionDialog(QWidget* window);
    ~NotificationPermissionDialog() override;

    // Shows the card over the window of `context` and completes with true
    // ("去设置"), false ("稍后") or nothing (dismissed, or the window went away).
    static QCoro::Task<std::optional<bool>> ask(QPointer<QWidget> context);
    // The card open over the window of `context`, or nullptr.
    static NotificationPermissionDialog* openOver(const QWidget* context);

    QWidget* card() const { return card_; }
    QPushButton* laterButton() const { return later_; }
    QPushButton* settingsButton() const { return settings_; }
    bool isDark() const { return dark_; }

Q_SIGNALS:
    // 1: go to the settings, 0: later, -1: dismissed.
    void answered(int answer);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void finish(int answer);
    void placeCard();

    QWidget* card_ = nullptr;
    QPushButton* later_ = nullptr;
    QPushButton* settings_ = nullptr;
    bool dark_ = false;
    bool done_ = false;
};

}  // namespace velora
