#pragma once

#include <QColor>
#include <QString>

#include <functional>

class QHBoxLayout;
class QIcon;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QWidget;

namespace velora {

class Spinner;
class ToggleSwitch;

// Pieces the contacts dialogs share.
namespace DialogParts {

// A plain-text label (other users' names never render as markup).
QLabel* plainLabel(QWidget* parent, const QString& name, const QString& text, const QString& style);
// The × that closes a dialog.
QPushButton* closeButton(QWidget* parent);
// The title, centred or at the left, with `close` at the right.
QHBoxLayout* titleRow(QWidget* parent, const QString& title, QPushButton* close, bool centred = false);
// The magnifier at the start of a search field.
QIcon searchIcon(qreal dpr);
// The grey cross that empties a search field.
QIcon clearIcon(qreal dpr);
// The grey rounded search field of the pickers, 36 high, with the magnifier.
QLineEdit* searchField(QWidget* parent, const QString& name, const QString& hint);
// The white list of the pickers: no frame, no selection, a thin scroll bar,
// per-pixel scrolling and hover tracking for the painted rows.
QListView* plainList(QWidget* parent, const QString& name);
// The app bar of a narrow page: "‹" (named `backName`) and the centred
// title (named `titleName`); `back` receives the back button.
QWidget* appBar(QWidget* parent, const QString& title, const QString& backName, const QString& titleName,
                QPushButton** back);
// A switch (named `name`) that shows the stored value, `on` when built: a
// click asks for the change through `onToggle` and leaves the switch as it
// was; the view moves it (in place, or built again) once the value changes.
// A refused change leaves it where it was.
ToggleSwitch* stateSwitch(QWidget* parent, const QString& name, bool on, std::function<void()> onToggle);
// A hidden spinner centred inside `button`, shown in place of its text.
Spinner* buttonSpinner(QPushButton* button, const QColor& color);

}  // namespace DialogParts

}  // namespace velora
