#pragma once

#include "shared/widgets/image_editor/paint_layer.h"

#include <QAbstractButton>
#include <QList>
#include <QUndoCommand>
#include <QUndoStack>

#include <functional>

namespace velora {

// One undo step of the editor: the layers before and after it. Undo and redo
// hand the list to `show`.
class LayerListCommand : public QUndoCommand {
public:
    using Show = std::function<void(const QList<PaintLayer>&)>;

    LayerListCommand(Show show, QList<PaintLayer> before, QList<PaintLayer> after, const QString& text = {})
        : QUndoCommand(text), show_(std::move(show)), before_(std::move(before)), after_(std::move(after)) {}

    void redo() override { show_(after_); }
    void undo() override { show_(before_); }

private:
    Show show_;
    QList<PaintLayer> before_;
    QList<PaintLayer> after_;
};

// Undo and redo buttons that follow `stack`: enabled only when there is a
// step to take, and taking it when clicked.
inline void bindUndoButtons(QUndoStack& stack, QAbstractButton* undo, QAbstractButton* redo) {
    undo->setEnabled(stack.canUndo());
    redo->setEnabled(stack.canRedo());
    QObject::connect(&stack, &QUndoStack::canUndoChanged, undo, &QWidget::setEnabled);
    QObject::connect(&stack, &QUndoStack::canRedoChanged, redo, &QWidget::setEnabled);
    QObject::connect(undo, &QAbstractButton::clicked, &stack, &QUndoStack::undo);
    QObject::connect(redo, &QAbstractButton::clicked, &stack, &QUndoStack::redo);
}

}  // namespace velora
