#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace velora {

// A page's top bar: a back arrow at the left that pops the page's router, the
// title centred, and an optional slot at the right for one action.
class PageTitleBar : public QWidget {
    Q_OBJECT
public:
    PageTitleBar(const QString& title, QWidget* parent = nullptr);

    QPushButton* backButton() const { return back_; }
    QLabel* titleLabel() const { return title_; }
    // Puts `action` at the right end in place of the empty balance space.
    void setTrailing(QWidget* action);

private:
    QPushButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* trailing_ = nullptr;
    QHBoxLayout* row_ = nullptr;
};

}  // namespace velora
