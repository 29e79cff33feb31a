// Other users' names and texts in labels and tool-tips show as typed, also
// when they look like markup.
#include "platform/desktop/plain_text_guard.h"

#include "tool_tip_probe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {
namespace {

QStringList hostileNames() {
    return {QStringLiteral("<b>x</b>"),
            QStringLiteral("<img src=/etc/passwd>"),
            QStringLiteral("&lt;"),
            QStringLiteral("a &amp; b"),
            QStringLiteral("Tom & Jerry"),
            QStringLiteral("<a href=\"file:///etc/passwd\">点我</a>"),
            QStringLiteral("<html><body><h1>大</h1></body></html>"),
            QStringLiteral("<!-- x --><table><tr><td>1</td></tr></table>"),
            QStringLiteral("first line\n<b>second</b>"),
            QStringLiteral("a  <b>b</b>   c"),
            QStringLiteral("<b>") + QString(100000, QLatin1Char('w')) + QStringLiteral("</b>")};
}

TEST(PlainTextGuard, LabelsInTheApplicationStayPlain) {
    installPlainTextGuard(qobject_cast<QApplication*>(QCoreApplication::instance()));
    for (const QString& name : hostileNames()) {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* before = new QLabel(name, &window);  // text set before it is shown
        auto* after = new QLabel(&window);
        auto* rich = new QLabel(&window);
        rich->setTextFormat(Qt::RichText);  // a view that renders markup on purpose keeps it
        rich->setText(QStringLiteral("<b>ok</b>"));
        layout->addWidget(before);
        layout->addWidget(after);
        layout->addWidget(rich);
        window.show();
        QApplication::processEvents();
        after->setText(name);  // and after
        EXPECT_EQ(before->textFormat(), Qt::PlainText);
        EXPECT_EQ(after->textFormat(), Qt::PlainText);
        EXPECT_EQ(rich->textFormat(), Qt::RichText);
    }
}

// The mouse rests on a label and on a button: each tool-tip shows its text
// itself, nothing rendered and nothing added.
TEST(PlainTextGuard, ToolTipsShowTheirTextExactly) {
    installPlainTextGuard(qobject_cast<QApplication*>(QCoreApplication::instance()));
    for (const QString& text : test::markupLikeTexts()) {
        QWidget window;
        window.resize(300, 120);
        auto* layout = new QVBoxLayout(&window);
        auto* label = new QLabel(QStringLiteral("名字"), &window);
        auto* button = new QPushButton(QStringLiteral("按钮"), &window);
        layout->addWidget(label);
        layout->addWidget(button);
        label->setToolTip(text);
        button->setToolTip(text);
        window.show();
        for (QWidget* widget : {static_cast<QWidget*>(label), static_cast<QWidget*>(button)}) {
            const std::optional<test::ShownToolTip> shown = test::hoverToolTip(widget);
            ASSERT_TRUE(shown) << "no tool-tip on " << widget->metaObject()->className();
            EXPECT_EQ(shown->text, text);
            EXPECT_EQ(shown->format, Qt::PlainText) << qPrintable(text);
        }
    }
}

}  // namespace
}  // namespace velora
