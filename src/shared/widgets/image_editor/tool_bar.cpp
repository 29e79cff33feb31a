/*
 * Builds the controls that the editor's tools share: text buttons, round colour swatches and the
 * top bar. buildToolTopBar() assembles the bar from editorButton() and returns pointers to its
 * parts, leaving the caller to connect close and done, while undo and redo are bound to the
 * history here.
 */
#include "shared/widgets/image_editor/tool_bar.h"

#include "shared/widgets/image_editor/layer_list_command.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace velora {

QPushButton* editorButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The order matters to callers that pick a colour by index, as the text tool does for its white
// default.
const QList<QColor>& editorPaletteColors() {
    static const QList<QColor> colors{QColor(0xE5, 0x39, 0x35), QColor(0xFB, 0x8C, 0x00), QColor(0xFD, 0xD8, 0x35),
                                      QColor(0x43, 0xA0, 0x47), QColor(0x1E, 0x88, 0xE5), QColor(0x8E, 0x24, 0xAA),
                                      QColor(Qt::white), QColor(Qt::black)};
    return colors;
}

QToolButton* colourSwatch(const QColor& color, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setFixedSize(26, 26);
    button->setFocusPolicy(Qt::NoFocus);
    // A radius of 13 is half the side of 26, which makes the square a circle. Checking changes
    // only the border's colour, so the swatch keeps its size.
    button->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:2px solid #44474e;border-radius:13px;}"
                                         "QToolButton:checked{border:2px solid #d6e3ff;}")
                              .arg(color.name()));
    return button;
}

ToolTopBar buildToolTopBar(const QString& prefix, const QString& title, const QString& closeText,
                           QUndoStack* history) {
    ToolTopBar top;
    // The bar has no parent yet; it belongs to the caller until placed in another widget.
    top.bar = new QWidget;
    top.bar->setObjectName(prefix + QStringLiteral("TopBar"));
    auto* row = new QHBoxLayout(top.bar);
    row->setContentsMargins(12, 6, 12, 6);
    // The object name follows the label: prefix "text" with "返回" gives "textBack", any other label
    // "textCancel".
    const bool back = closeText == QStringLiteral("返回");
    top.close = editorButton(closeText, prefix + (back ? QStringLiteral("Back") : QStringLiteral("Cancel")), top.bar);
    auto* label = new QLabel(title, top.bar);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(top.close);
    row->addStretch();
    row->addWidget(label);
    row->addStretch();
    // Without a history undo and redo stay null in the result.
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
