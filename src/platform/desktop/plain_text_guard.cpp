#include "platform/desktop/plain_text_guard.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace velora {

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
            // The tool-tip's label is polished before it takes its first text.
            if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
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
