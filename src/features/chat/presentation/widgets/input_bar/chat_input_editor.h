#pragma once

#include <QTextEdit>

#include <functional>

class QMimeData;

namespace velora {

// The text box of the input bar. Key presses go to `keyHook` before the
// box's own handling (true: taken, nothing more happens). The box takes no
// content from the clipboard or drops on its own, copies plain text only,
// claims Ctrl+F so no window shortcut runs it, and reports the input
// method's composing text.
class ChatInputEditor : public QTextEdit {
    Q_OBJECT

public:
    explicit ChatInputEditor(QWidget* parent = nullptr);

    std::function<bool(QKeyEvent*)> keyHook;
    std::function<void(QPoint globalPos)> contextMenuHook;
    std::function<void(QPointF documentPoint)> clickHook;
    std::function<void()> beforePaint;

    bool isComposing() const { return composing_; }
    // The composition's text goes in as typed text and the composition ends.
    void commitComposition();

Q_SIGNALS:
    void composingChanged(bool composing);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void setComposing(bool composing);

    bool composing_ = false;
    QString preedit_;
};

}  // namespace velora
