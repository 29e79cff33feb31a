/*
 * Lays out a 16-pixel help icon beside the label from systemLineLabel, 4 pixels apart and without
 * margins; nothing is kept in members, since both labels belong to the widget and go with it.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/unknown_message.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velora {

UnknownMessage::UnknownMessage(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(this);
    icon->setPixmap(messageIcon(MessageIcons::help, QSize(16, 16), BubbleColors::secondaryText, devicePixelRatioF()));
    row->addWidget(icon);
    row->addWidget(systemLineLabel(kText, this));
}

}  // namespace velora
