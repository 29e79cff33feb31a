// Other users' names and texts in labels and tool-tips show as typed, also
// when they look like markup.
#include "platform/desktop/plain_text_guard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <QToolTip>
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

// What Qt shows for a tool-tip text: markup when it guesses so, else plain.
QString asQtShowsIt(const QString& toolTip) {
    QTextDocument doc;
    if (Qt::mightBeRichText(toolTip)) doc.setHtml(toolTip);
    else doc.setPlainText(toolTip);
    return doc.toPlainText();
}

TEST(PlainTextGuard, ToolTipsShowTheTextAsTyped) {
    for (const QString& name : hostileNames() + QStringList{QStringLiteral("plain"), QString()}) {
        EXPECT_EQ(asQtShowsIt(plainToolTip(name)), name) << qPrintable(name.left(60));
    }
    EXPECT_EQ(plainToolTip(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(PlainTextGuard, LabelsAndWidgetToolTipsInTheApplicationStayPlain) {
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
        after->setToolTip(name);
        window.show();
        QApplication::processEvents();
        after->setText(name);  // and after
        EXPECT_EQ(before->textFormat(), Qt::PlainText);
        EXPECT_EQ(after->textFormat(), Qt::PlainText);
        EXPECT_EQ(rich->textFormat(), Qt::RichText);

        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), after->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(after, &help);
        EXPECT_EQ(QToolTip::text(), plainToolTip(name)) << qPrintable(name.left(60));
        EXPECT_EQ(asQtShowsIt(QToolTip::text()), name);
        QToolTip::hideText();
    }
}

}  // namespace
}  // namespace velora
