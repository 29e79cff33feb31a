#pragma once

#include <QWidget>

namespace velora {

// A modal card drawn over the whole window of the account pages: the window
// is dimmed, taps outside the card do nothing, and the card stays centred as
// the window resizes. It answers once through finished(): with the value of
// finish(), or false when it goes away unanswered (its window closed, or the
// page it was opened from left).
class AuthModalOverlay : public QWidget {
    Q_OBJECT
public:
    ~AuthModalOverlay() override;

    QWidget* card() const { return card_; }
    bool isFinished() const { return done_; }

Q_SIGNALS:
    void finished(bool result);

protected:
    // Covers the window of `context`; the card is `cardWidth` wide.
    AuthModalOverlay(QWidget* context, int cardWidth);
    // Shows the overlay above everything in its window.
    void present();
    void finish(bool result);
    // Recentres the card after its content changed height.
    void placeCard();

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* card_;
    bool done_ = false;
};

}  // namespace velora
