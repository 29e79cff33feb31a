#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace velora {

// The grid of emoji: 10 columns, drawn with the colour emoji font, one tap
// one choice.
class EmojiGrid : public QWidget {
    Q_OBJECT

public:
    static constexpr int kColumns = 10;
    static constexpr int kCell = 38;
    static constexpr int kEmojiPixelSize = 28;  // at most 32

    explicit EmojiGrid(QWidget* parent = nullptr);

    std::function<void(const QString&)> onChosen;
    const QStringList& emoji() const { return emoji_; }
    // The first row of each group.
    const QList<int>& groupRows() const { return groupRows_; }
    QRect cellRect(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int indexAt(QPoint pos) const;

    QStringList emoji_;
    QList<int> groupRows_;
    int hovered_ = -1;
};

// The emoji picker over the window: a clear layer over the whole window (a
// click on it closes the picker) and a 420 × 300 panel with a row of group
// tabs and a backspace key above the grid. Escape inside closes it.
class EmojiPickerOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPanelWidth = 420;
    static constexpr int kPanelHeight = 300;
    static constexpr int kPickerHeight = 280;

    // `window` is covered; the panel's top-left corner is at `panelTopLeft`
    // in the window's coordinates, kept inside the window.
    EmojiPickerOverlay(QWidget* window, QPoint panelTopLeft);

    std::function<void(const QString&)> onChosen;
    std::function<void()> onBackspace;
    std::function<void()> onClosed;

    QWidget* panel() const { return panel_; }
    EmojiGrid* grid() const { return grid_; }
    void close();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* panel_ = nullptr;
    EmojiGrid* grid_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    bool closing_ = false;
};

}  // namespace velora
