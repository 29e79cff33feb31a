/*
 * Lays content beside a fixed-width panel that sits in a clipping box, and opens or closes it by
 * switching the box between full and zero width. Keyed instances enter a process-wide map on
 * construction, through which the controller's static calls reach them.
 */
#include "shared/widgets/squeeze_sidebar.h"

#include <QHBoxLayout>

namespace velora {

SqueezeSidebar::SqueezeSidebar(QWidget* sidePanel, QWidget* content, std::optional<QString> key, QWidget* parent)
    : QWidget(parent), panel_(sidePanel), content_(content), key_(std::move(key)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(content_, 1);
    box_ = new QWidget(this);
    box_->setFixedWidth(0);
    // The panel is in no layout, so it keeps its 300 width while the box shrinks to 0.
    panel_->setParent(box_);
    panel_->setFixedWidth(kPanelWidth);
    row->addWidget(box_);
    layoutPanel();
    // A later panel with the same key takes the entry over.
    if (key_) SqueezeSidebarController::panels().insert(*key_, this);
}

SqueezeSidebar::~SqueezeSidebar() {
    if (!key_) return;
    auto& panels = SqueezeSidebarController::panels();
    // Only the entry that is still this panel's own is removed.
    const auto it = panels.constFind(*key_);
    if (it != panels.constEnd() && (it->isNull() || it->data() == this)) panels.remove(*key_);
}

void SqueezeSidebar::setOpen(bool open) {
    if (open == open_) return;
    open_ = open;
    // The box is resized before layoutPanel, which reads its width and open_: the panel's x is 0
    // when open and 0 - 300 = -300 when closed.
    box_->setFixedWidth(open ? kPanelWidth : 0);
    layoutPanel();
}

void SqueezeSidebar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

void SqueezeSidebar::layoutPanel() {
    // Right-aligned in its box, clipped by it.
    panel_->setGeometry(box_->width() - kPanelWidth, 0, kPanelWidth, height());
    panel_->setVisible(open_);
}

QHash<QString, QPointer<SqueezeSidebar>>& SqueezeSidebarController::panels() {
    static QHash<QString, QPointer<SqueezeSidebar>> map;
    return map;
}

void SqueezeSidebarController::open(const QString& key) {
    if (SqueezeSidebar* panel = SqueezeSidebarController::panel(key)) panel->open();
}

void SqueezeSidebarController::close(const QString& key) {
    if (SqueezeSidebar* panel = SqueezeSidebarController::panel(key)) panel->close();
}

// value() gives a null pointer for an unknown key and adds no entry.
SqueezeSidebar* SqueezeSidebarController::panel(const QString& key) { return panels().value(key).data(); }

}  // namespace velora
