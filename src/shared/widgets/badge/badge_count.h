#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

#include <optional>

class QPainter;

namespace velora {

// A count in a red circle (one character) or pill (more): "99+" beyond the
// maximum. A count of 0 is drawn as "0"; callers that want no badge build none.
class BadgeCount : public QWidget {
    Q_OBJECT
public:
    static inline const QColor kDefaultColor{0xFA, 0x51, 0x51};

    explicit BadgeCount(int count, std::optional<QColor> color = std::nullopt, int maxCount = 99, double scale = 1.0,
                        QWidget* parent = nullptr);

    void setCount(int count);
    int count() const { return count_; }
    QString text() const { return textFor(count_, maxCount_); }
    // The count, or the maximum followed by "+" beyond it.
    static QString textFor(int count, int maxCount);
    // The badge of `text` at `scale` (fonts from `base`), and its drawing
    // into `rect`; for views that paint badges without a widget.
    static QSize sizeFor(const QString& text, double scale, const QFont& base);
    static void paint(QPainter& painter, const QRectF& rect, const QString& text, const QColor& color, double scale,
                      const QFont& base);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont badgeFont(const QFont& base, double scale);

    int count_;
    QColor color_;
    int maxCount_;
    double scale_;
};

}  // namespace velora
