#pragma once

#include "domain/contacts/contact.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QFont;
class QPainter;
class QPropertyAnimation;

namespace velora {

// One friend row of a lettered list, drawn by the list's delegate: the
// avatar (48 square, corners of 12), the display name and, when the
// nickname is set and differs from the SDK remark, a grey "昵称: " line.
struct ContactItem {
    static constexpr int kHeight = 68;
    static constexpr int kAvatar = 48;
    static constexpr int kRadius = 12;
    static constexpr int kPadding = 16;

    // The second line, or nothing when only the name shows.
    static std::optional<QString> nicknameLine(const Contact& contact);
    // Draws the row into `rect`; `picture` is the loaded face (null: the
    // initial on its colour).
    static void paint(QPainter& painter, const QRect& rect, const Contact& contact, const QImage& picture,
                      const QFont& base, qreal dpr, bool hovered);
};

// The letter above each group of a lettered list, in small grey type.
struct ContactGroupHeader {
    static constexpr int kHeight = 32;
    static void paint(QPainter& painter, const QRect& rect, const QString& letter, const QFont& base);
};

// The index bar's geometry for a list of height h: the letter size, each
// row's height and the whole bar's height (27 rows).
struct IndexBarMetrics {
    double letterSize = 0;
    double rowHeight = 0;
    double barHeight = 0;
};

// The 27 letters of the index bar: "A" to "Z", then "#".
const QStringList& indexBarLetters();
IndexBarMetrics indexBarMetrics(double height, double minLetterSize, double maxLetterSize);
// The letter index under a pointer `y` below the bar's top, 0 to 26 (above
// the bar gives "A", below it "#").
int indexBarHit(double y, double barHeight);
// The bubble's offset from the bar's top for the letter at `index`.
double indexBarBubbleOffset(int index, double barHeight);

// The A–Z and "#" index at the right edge of a lettered list: a press or a
// drag picks the letter under the pointer, shows it in a large bubble to the
// left of the bar and asks the list to scroll to it when the list has that
// letter. Release, or a cancelled press, hides the bubble. Lives in the
// list's host widget and follows its size (the bar centred in the host's
// height, 8 from its right edge; the bubble is a sibling of the bar).
class ContactIndexBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRightMargin = 8;
    static constexpr int kBarWidth = 20;
    static constexpr int kBubbleWidth = 60;
    static constexpr int kBubbleHeight = 90;
    static constexpr int kBubbleRight = 36;
    static constexpr int kBubbleMs = 50;

    ContactIndexBar(QStringList initials, std::function<void(const QString&)> onSelect, QWidget* host,
                    double minLetterSize = 8, double maxLetterSize = 13);

    void setInitials(QStringList initials) { initials_ = std::move(initials); }
    const QStringList& initials() const { return initials_; }
    const IndexBarMetrics& metrics() const { return metrics_; }
    std::optional<QString> selectedLetter() const { return selected_; }
    std::optional<double> bubbleOffset() const { return offset_; }
    QLabel* bubble() const { return bubble_; }
    // Where the bubble is going, in host coordinates.
    QPoint bubbleTarget() const;

    // The pointer went down (or moved while down) at `y` below the bar's top.
    void selectAt(double y);
    // The press ended or was cancelled: no letter, no bubble.
    void clearSelection();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void place();

    QStringList initials_;
    std::function<void(const QString&)> onSelect_;
    double minLetter_;
    double maxLetter_;
    IndexBarMetrics metrics_;
    std::optional<QString> selected_;
    std::optional<double> offset_;
    QPointer<QLabel> bubble_;
    QPropertyAnimation* move_ = nullptr;
};

}  // namespace velora
