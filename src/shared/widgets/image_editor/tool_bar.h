#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QPushButton;
class QToolButton;
class QUndoStack;
class QWidget;

namespace velora {

// The top bar of a tool's sub-editor: its close button on the left, its
// title in the middle, then undo and redo (with a history) and "完成".
// Buttons are named `prefix` + Cancel (or Back for "返回"), Undo, Redo and Done.
struct ToolTopBar {
    QWidget* bar = nullptr;
    QPushButton* close = nullptr;
    QPushButton* undo = nullptr;
    QPushButton* redo = nullptr;
    QPushButton* done = nullptr;
};
ToolTopBar buildToolTopBar(const QString& prefix, const QString& title, const QString& closeText,
                           QUndoStack* history);

// A flat text button of the editor, named `name`, that takes no focus.
QPushButton* editorButton(const QString& text, const QString& name, QWidget* parent);

// The colours the tools offer, and a round checkable button showing one.
const QList<QColor>& editorPaletteColors();
QToolButton* colourSwatch(const QColor& color, QWidget* parent);

}  // namespace velora
