#pragma once

#include "shared/widgets/dialogs/window_card.h"

#include <QString>

class QPushButton;
class QWidget;

namespace velora {

// A card with a title, a text and one button that closes it ("完整备注",
// "无法发起通话").
class NoticeDialog : public WindowCard {
    Q_OBJECT
public:
    static NoticeDialog* show(QWidget* context, const QString& title, const QString& text, const QString& button,
                              bool selectable);
    static NoticeDialog* openDialog(QWidget* context) { return openIn<NoticeDialog>(context); }
    QString title() const { return title_; }
    QString text() const { return text_; }
    QPushButton* button() const { return button_; }

private:
    NoticeDialog(QWidget* context, const QString& title, const QString& text, const QString& button, bool selectable);
    QString title_;
    QString text_;
    QPushButton* button_ = nullptr;
};

}  // namespace velora
