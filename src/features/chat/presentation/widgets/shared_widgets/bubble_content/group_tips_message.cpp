/*
 * Puts the display text of a group event into a pill between two equal stretches, which keep the
 * pill in the middle at any row width.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/group_tips_message.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"

#include <QHBoxLayout>
#include <QPalette>

namespace velora {

GroupTipsMessage::GroupTipsMessage(const GroupTipsMessageData& data, const QColor& color, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* pill = new SystemLinePill(this);
    outer->addStretch();
    outer->addWidget(pill);
    outer->addStretch();
    auto* row = new QHBoxLayout(pill);
    row->setContentsMargins(8, 4, 8, 4);
    label_ = systemLineLabel(data.displayText(), pill);
    label_->setAlignment(Qt::AlignCenter);
    // The palette is copied, changed in one role and set back, so the label's other colours stay.
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, color);
    label_->setPalette(pal);
    row->addWidget(label_);
}

QString GroupTipsMessage::text() const { return label_->fullText(); }

}  // namespace velora
