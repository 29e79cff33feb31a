#include "platform/desktop/plain_text_guard.h"

#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>
#include <QWidget>

namespace velora {

QString plainToolTip(const QString& text) {
    const QString escaped = text.toHtmlEscaped();
    if (escaped == text && !Qt::mightBeRichText(text)) return text;
    // pre-wrap keeps line breaks and runs of spaces as typed.
    return QStringLiteral("<span style=\"white-space:pre-wrap\">") + escaped + QStringLiteral("</span>");
}

namespace {
class PlainTextGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::Show:
            // A label's text may be set before or after it is first polished:
            // a change of an automatic label is caught when it is next shown.
            if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
            break;
        case QEvent::ToolTip:
            if (auto* widget = qobject_cast<QWidget*>(watched); widget && !widget->toolTip().isEmpty()) {
                const auto* help = static_cast<QHelpEvent*>(event);
                QToolTip::showText(help->globalPos(), plainToolTip(widget->toolTip()), widget, QRect(),
                                   widget->toolTipDuration());
                return true;
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

void installPlainTextGuard(QApplication* app) {
    if (!app || app->property("veloraPlainTextGuard").toBool()) return;
    app->setProperty("veloraPlainTextGuard", true);
    app->installEventFilter(new PlainTextGuard(app));
}

}  // namespace velora
