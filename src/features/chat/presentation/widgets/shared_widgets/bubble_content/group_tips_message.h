#pragma once

#include "domain/chat/group_tips_message_data.h"

#include <QColor>
#include <QWidget>

namespace velora {

class ElidedLineLabel;

// A group event (joins, quits, role and setting changes) as a centred line.
class GroupTipsMessage : public QWidget {
    Q_OBJECT
public:
    GroupTipsMessage(const GroupTipsMessageData& data, const QColor& color, QWidget* parent = nullptr);

    QString text() const;

private:
    ElidedLineLabel* label_;
};

}  // namespace velora
