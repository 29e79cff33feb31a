#pragma once

// Tool-tips as a person sees them: the mouse rests on a widget until its
// tool-tip shows, and the tool-tip's own label is read back.
#include "test_util.h"

#include <QApplication>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <QToolTip>
#include <QWidget>

#include <optional>

namespace velora::test {

// Texts that markup would change: "&", "<", quotes, line breaks and runs of
// spaces, and entities that are only text here.
inline QStringList markupLikeTexts() {
    return {QStringLiteral("Tom & Jerry"),
            QStringLiteral("a < b > c"),
            QStringLiteral("<b>bold</b> <img src=x>"),
            QStringLiteral("\"quoted\" and 'single'"),
            QStringLiteral("first line\nsecond line"),
            QStringLiteral("a &amp; b &lt; c"),
            QStringLiteral("two  spaces   three")};
}

// What a tool-tip label shows.
struct ShownToolTip {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};

// Rests the mouse on `widget` (in an active window) until its tool-tip
// shows; nothing when none shows within the bound. The tool-tip is hidden
// again before the answer.
inline std::optional<ShownToolTip> hoverToolTip(QWidget* widget) {
    QToolTip::hideText();
    QWidget* window = widget->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window, 20000)) return std::nullopt;
    // Off the widget first, so that resting on it starts the tool-tip anew.
    QTest::mouseMove(window, QPoint(0, 0));
    QTest::mouseMove(widget, widget->rect().center());
    QLabel* tip = nullptr;
    const bool shown = waitUntil(
        [&tip] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible()) tip = qobject_cast<QLabel*>(top);
            return tip != nullptr;
        },
        20000);
    if (!shown) return std::nullopt;
    ShownToolTip seen{tip->text(), tip->textFormat()};
    QToolTip::hideText();
    return seen;
}

}  // namespace velora::test
