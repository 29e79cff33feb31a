#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace velora {

// A modal card drawn over the whole window of its context: the window is
// dimmed and the card stays centred as the window resizes. It answers once
// through finished(): with the value of finish(), or false when it goes away
// unanswered (its window closed, or the view it was opened from went away).
// Escape and a click outside the card answer false where the options allow. While
// busy, nothing closes it but finish(): no Escape, no click outside, and the
// window itself refuses to close. Once answered, the keyboard focus goes back
// to the view that held it when the card was presented.
class WindowCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int cardWidth = 360;
        bool dismissible = true;        // a click outside answers false
        bool escapeCloses = true;       // Escape answers false
        int radius = 16;                // of the card's corners
        int dimAlpha = 138;             // of the black over the window
        double maxHeightFraction = 0;   // of the window's height; 0: no limit
        bool atBottom = false;          // a sheet at the window's bottom edge instead of centred
        QString cardName = QStringLiteral("windowCard");
        // A bottom sheet: the card spans the window's width at its bottom,
        // this fraction of its height tall, with only the top corners rounded.
        double bottomSheetFraction = 0;
    };

    ~WindowCard() override;

    QWidget* card() const { return card_; }
    bool isFinished() const { return done_; }
    bool isBusy() const { return busy_; }

    // Shows the card above everything in its window.
    void present();
    void finish(bool result);

    // The open card of type T in the window of `context`, or nullptr.
    template <typename T>
    static T* openIn(const QWidget* context) {
        if (!context) return nullptr;
        for (auto* d : context->window()->findChildren<T*>(Qt::FindDirectChildrenOnly))
            if (!d->isFinished()) return d;
        return nullptr;
    }

Q_SIGNALS:
    void finished(bool result);

protected:
    WindowCard(QWidget* context, const Options& options);
    void setBusy(bool busy) { busy_ = busy; }
    // Recentres the card after its content changed height.
    void placeCard();
    // A bottom sheet's height as a fraction of the window's (a dragged sheet).
    double sheetFraction() const { return options_.bottomSheetFraction; }
    void setSheetFraction(double fraction) {
        options_.bottomSheetFraction = fraction;
        placeCard();
    }

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* card_;
    Options options_;
    bool done_ = false;
    bool busy_ = false;
    QPointer<QWidget> focusBefore_;
};

}  // namespace velora
