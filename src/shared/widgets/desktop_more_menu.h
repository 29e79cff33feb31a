#pragma once

class QMenu;
class QWidget;

namespace velora {

// Opens the more menu against the right edge of the tab column, near its
// bottom: one item, "设置", which opens the settings window. The menu
// deletes itself when it closes.
QMenu* showDesktopMoreMenu(QWidget* tabColumn);

}  // namespace velora
