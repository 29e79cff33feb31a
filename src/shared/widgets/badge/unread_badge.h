#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace velora {

class BadgeCount;

// A view with a count badge over its top edge: 14 from its left edge and 7
// above its top, not clipped by it (the badge is drawn by the parent above
// this view). No badge while the count is 0 or less.
class UnreadBadge : public QWidget {
    Q_OBJECT
public:
    UnreadBadge(int count, QWidget* child, std::optional<QColor> color = std::nullopt, QWidget* parent = nullptr);
    ~UnreadBadge() override;

    void setCount(int count);
    int count() const { return count_; }
    QWidget* child() const { return child_; }
    // The badge shown now, or nullptr.
    BadgeCount* badge() const;

    // The ancestor that draws the badge (the parent by default): a badge
    // that must stand out of the parent too is drawn further up.
    void setBadgeHost(QWidget* host);

    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeBadge();

    int count_;
    QWidget* child_;
    std::optional<QColor> color_;
    QPointer<BadgeCount> badge_;
    QPointer<QWidget> host_;
};

}  // namespace velora
