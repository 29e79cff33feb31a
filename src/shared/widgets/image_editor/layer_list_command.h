#pragma once

#include "shared/widgets/image_editor/paint_layer.h"

#include <QList>
#include <QUndoCommand>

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

}  // namespace velora
