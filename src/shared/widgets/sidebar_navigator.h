#pragma once

#include <QStackedWidget>

namespace velora {

// A small stack of pages inside a side panel: the first page stays, pages
// pushed from it go on top and back takes them off one at a time. With only
// the first page left, back asks the owner to close the panel.
class SidebarNavigator : public QStackedWidget {
    Q_OBJECT
public:
    explicit SidebarNavigator(QWidget* parent = nullptr);

    // The navigator holding `widget`, or nullptr.
    static SidebarNavigator* of(const QWidget* widget);

    // Shows `page` on top; the navigator takes it.
    void push(QWidget* page);
    // Takes the top page off (deleted later); false when only one is left.
    bool pop();
    bool canPop() const { return count() > 1; }
    // Pops when it can, else asks for the panel to close.
    void back();

Q_SIGNALS:
    void closeRequested();
};

}  // namespace velora
