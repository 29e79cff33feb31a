#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont badgeFont() const;

    int count_;
    QColor color_;
    int maxCount_;
    double scale_;
};

}  // namespace velora
