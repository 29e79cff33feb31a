#pragma once

#include "shared/preferences/chat_background_view.h"
#include "app/shell/desktop_tab_type.h"

class QLabel;

namespace velora {

// The content pane while no chat or contact is open: the chat background
// with, centred, "选择一个会话进行聊天" or "选择一个联系人查看".
class DesktopEmptyPlaceholder : public ChatBackgroundView {
    Q_OBJECT
public:
    // Watches the chat background of `container` (white without one).
    DesktopEmptyPlaceholder(DesktopTabType type, ProviderContainer* container, QWidget* parent = nullptr);

    DesktopTabType type() const { return type_; }
    QLabel* label() const { return label_; }
    // The colour under the text: darker grey on the built-in pictures.
    QColor labelBackground() const;

    static QString textFor(DesktopTabType type);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void backgroundChanged() override;

private:
    void placeLabel();

    DesktopTabType type_;
    QLabel* label_ = nullptr;
};

}  // namespace velora
