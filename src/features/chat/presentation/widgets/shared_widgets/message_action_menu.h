#pragma once

#include <QIcon>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;

namespace velora {

// One entry of a message's menu.
struct MessageActionMenuItem {
    QString label;
    // An image asset ("assets/images/profile/copy.png"), drawn tinted white;
    // when present, `icon` is not used.
    std::optional<QString> iconAsset;
    QIcon icon;
    std::function<void()> onTap;
};

// Where the menu stands in the window: `left` or `right` (the other none).
struct MenuPosition {
    double top = 0;
    std::optional<double> left = std::nullopt;
    std::optional<double> right = std::nullopt;
    double width = 304;
    // The menu stands above the bubble (its arrow points down).
    bool above = false;
    bool operator==(const MenuPosition&) const = default;
};

enum class ArrowPosition { top, bottom };

// Rows of five entries.
int menuRows(int itemCount);
// The height the placement reckons with: 80 per row, 24 of inner space and
// 12 between rows.
double estimatedMenuHeight(int itemCount);
// The menu's place in an overlay of `overlay` size for a bubble at `bubble`
// (both in the overlay's coordinates) and the pointer of the opening press:
// below the bubble when it fits, else above it, else at the pointer; centred
// on the bubble, held 8 from the edges and anchored to the right edge near it.
MenuPosition calculateMenuPosition(const QSizeF& overlay, const QRectF& bubble, std::optional<QPointF> pointer,
                                   int itemCount);

// The one open message menu of a window, and the outside presses that close it.
class MessageMenuManager : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kGraceMs = 500;

    // The manager of the window of `context`, created on first use.
    static MessageMenuManager* of(QWidget* context);

    // Closes the menu registered before (running its close action), then
    // registers `close` as the open menu's, owned by `owner`.
    void registerMenu(QObject* owner, std::function<void()> close);
    // Forgets the registration when `owner` holds it.
    void unregister(QObject* owner);
    void markMenuShown();
    // Closes the open menu unless it was shown less than 500 ms ago.
    void closeCurrentMenu();
    bool hasOpenMenu() const { return bool(close_); }

Q_SIGNALS:
    // A menu of the window opened; the open menu went away.
    void menuOpened();
    void menuClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit MessageMenuManager(QWidget* window);
    // The registration is gone: Escape is given back and watchers are told.
    void forgetMenu();

    QPointer<QWidget> window_;
    QPointer<QObject> owner_;
    std::function<void()> close_;
    // While a menu is open, Escape closes it and nothing else.
    std::function<void()> releaseEscape_;
    std::optional<qint64> shownAt_;
    struct PressKey {
        quint64 timestamp = 0;
        Qt::MouseButton button = Qt::NoButton;
        QPointF globalPosition;
        bool operator==(const PressKey&) const = default;
    };
    std::optional<PressKey> lastPress_;
};

class MessageMenuOverlay;

// Wraps a message bubble: a secondary press on it opens a dark menu of
// `items` next to the bubble. Only one menu of a window is open at a time.
class MessageActionMenu : public QWidget {
    Q_OBJECT
public:
    MessageActionMenu(QList<MessageActionMenuItem> items, std::function<void()> onOutsideTap, QWidget* child,
                      bool useGestureRecognizer, bool enabled, QWidget* parent = nullptr);
    ~MessageActionMenu() override;

    void setItems(QList<MessageActionMenuItem> items) { items_ = std::move(items); }
    // Entries worked out afresh each time the menu opens (they follow the
    // clock and state that change while the bubble stays); replaces the list.
    void setItemsSource(std::function<QList<MessageActionMenuItem>()> source) { source_ = std::move(source); }
    // False while the message is being sent: the menu does not open.
    void setMenuEnabled(bool enabled) { enabled_ = enabled; }
    bool isMenuVisible() const { return visible_; }
    bool isActive() const { return active_; }
    // The menu now shown, or nullptr.
    QWidget* overlay() const;
    const std::optional<MenuPosition>& position() const { return position_; }

    // A press inside the bubble, seen before the bubble gets it. Answers
    // whether the press stops here (taken by the gesture recogniser).
    bool onPointerDown(const QMouseEvent* event);
    void handleLongPress(const QPointF& windowPos);
    void dismissMenu();
    void runOutsideTap();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showMenu(const QPointF& windowPos, bool snapshot);
    void removeOverlay();

    QList<MessageActionMenuItem> items_;
    std::function<QList<MessageActionMenuItem>()> source_;
    std::function<void()> onOutsideTap_;
    QWidget* child_;
    bool useGestureRecognizer_;
    bool enabled_;
    bool visible_ = false;
    bool active_ = false;
    QPointF pointer_;
    std::optional<MenuPosition> position_;
    QPointer<MessageMenuOverlay> overlay_;
    QPointer<MessageMenuManager> manager_;
};

}  // namespace velora
