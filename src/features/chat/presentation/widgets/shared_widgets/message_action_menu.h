#pragma once

#include <QObject>
#include <QWidget>

#include <functional>
#include <optional>

namespace velora {

// The one open message menu of a window: its close action and when a menu
// was last shown. Each window keeps its own record.
class MessageMenuManager : public QObject {
    Q_OBJECT
public:
    // A menu shown this recently survives a close from outside (the click
    // that opened it must not close it again).
    static constexpr qint64 kCloseGraceMs = 500;

    // The record of the window that holds `widget` (created on first use).
    static MessageMenuManager& of(QWidget* widget);

    // Closes the menu registered before, if any, then registers `close`.
    void registerMenu(std::function<void()> close);
    // Records that a menu has just been shown.
    void markMenuShown();
    // Closes the open menu unless it was shown less than kCloseGraceMs ago,
    // and forgets it; without an open menu nothing happens.
    void closeCurrentMenu();

    bool hasOpenMenu() const { return static_cast<bool>(close_); }

private:
    explicit MessageMenuManager(QObject* parent) : QObject(parent) {}

    std::function<void()> close_;
    std::optional<qint64> shownAtMs_;
};

}  // namespace velora
