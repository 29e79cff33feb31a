#pragma once

#include "shared/widgets/image_editor/paint_layer.h"

#include <QAbstractButton>
#include <QList>
#include <QUndoCommand>
#include <QUndoStack>

#include <functional>

namespace velora {

// One undo step of the editor or of a tool: the value before and after it.
// Undo and redo hand the value to `show`. Steps with the same merge id
// (not -1) that follow each other become one (a slider's drag).
template <typename T>
class SnapshotCommand : public QUndoCommand {
public:
    using Show = std::function<void(const T&)>;

    SnapshotCommand(Show show, T before, T after, const QString& text = {}, int mergeId = -1)
        : QUndoCommand(text), show_(std::move(show)), before_(std::move(before)), after_(std::move(after)),
          mergeId_(mergeId) {}

    void redo() override { show_(after_); }
    void undo() override { show_(before_); }
    int id() const override { return mergeId_; }
    bool mergeWith(const QUndoCommand* other) override {
        if (other->id() != mergeId_ || mergeId_ == -1) return false;
        after_ = static_cast<const SnapshotCommand*>(other)->after_;
        return true;
    }

private:
    Show show_;
    T before_;
    T after_;
    int mergeId_;
};

using LayerListCommand = SnapshotCommand<QList<PaintLayer>>;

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
