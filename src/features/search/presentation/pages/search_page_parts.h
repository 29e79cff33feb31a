#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

namespace velora {

// A back arrow that pops `page` off its router.
QToolButton* searchBackButton(QWidget* page);
// A chevron pointing right, for rows that open something.
QLabel* rowChevron(QWidget* parent);

// A row that calls its callback when clicked anywhere on it.
class TappableRow : public QWidget {
public:
    TappableRow(std::function<void()> onTap, QWidget* parent);
    // Acts as a click.
    void tap() { onTap_(); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> onTap_;
};

}  // namespace velora
