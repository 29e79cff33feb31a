#include "shared/widgets/image_editor/tool_bar.h"

#include "shared/widgets/image_editor/layer_list_command.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace velora {

QPushButton* editorButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

ToolTopBar buildToolTopBar(const QString& prefix, const QString& title, const QString& closeText,
                           QUndoStack* history) {
    ToolTopBar top;
    top.bar = new QWidget;
    top.bar->setObjectName(prefix + QStringLiteral("TopBar"));
    auto* row = new QHBoxLayout(top.bar);
    row->setContentsMargins(12, 6, 12, 6);
    const bool back = closeText == QStringLiteral("返回");
    top.close = editorButton(closeText, prefix + (back ? QStringLiteral("Back") : QStringLiteral("Cancel")), top.bar);
    auto* label = new QLabel(title, top.bar);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(top.close);
    row->addStretch();
    row->addWidget(label);
    row->addStretch();
    if (history) {
        top.undo = editorButton(QStringLiteral("撤销"), prefix + QStringLiteral("Undo"), top.bar);
        top.redo = editorButton(QStringLiteral("重做"), prefix + QStringLiteral("Redo"), top.bar);
        row->addWidget(top.undo);
        row->addWidget(top.redo);
        bindUndoButtons(*history, top.undo, top.redo);
    }
    top.done = editorButton(QStringLiteral("完成"), prefix + QStringLiteral("Done"), top.bar);
    top.done->setProperty("primary", true);
    row->addWidget(top.done);
    return top;
}

}  // namespace velora
