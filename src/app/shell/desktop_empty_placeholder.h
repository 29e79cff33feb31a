#pragma once

#include "features/settings/presentation/providers/chat_background_provider.h"
#include "app/shell/desktop_tab_type.h"

#include <QImage>
#include <QWidget>

class QLabel;

namespace velora {

class ProviderContainer;

// The content pane while no chat or contact is open: the chat background
// with, centred, "选择一个会话进行聊天" or "选择一个联系人查看".
class DesktopEmptyPlaceholder : public QWidget {
    Q_OBJECT
public:
    // Watches the chat background of `container` (white without one).
    DesktopEmptyPlaceholder(DesktopTabType type, ProviderContainer* container, QWidget* parent = nullptr);

    DesktopTabType type() const { return type_; }
    QLabel* label() const { return label_; }
    // The background shown now: its kind and whether a picture was loaded.
    const ChatBackgroundState& background() const { return background_; }
    bool hasPicture() const { return !picture_.isNull(); }
    // The colour under the text: darker grey on the built-in pictures.
    QColor labelBackground() const;

    static QString textFor(DesktopTabType type);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showBackground(const ChatBackgroundState& state);
    void placeLabel();

    DesktopTabType type_;
    ChatBackgroundState background_;
    QImage picture_;
    QLabel* label_;
};

}  // namespace velora
