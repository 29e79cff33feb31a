/*
 * Carries a row's keep request to the list around it. requestKeepAlive() sends an event to one
 * ancestor after another; a KeepAliveSet filtering a container's events records the row and
 * accepts, which ends the climb at the nearest such container.
 */
#include "shared/widgets/keep_alive.h"

#include <QCoreApplication>
#include <QWidget>

namespace velora {

KeepAliveEvent::KeepAliveEvent(QWidget* row, bool keep) : QEvent(eventType()), row_(row), keep_(keep) {}

QEvent::Type KeepAliveEvent::eventType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool requestKeepAlive(QWidget* row, bool keep) {
    if (!row) return false;
    for (QWidget* w = row->parentWidget(); w; w = w->parentWidget()) {
        KeepAliveEvent event(row, keep);
        // Events start out accepted, so without this the first parent would seem to have taken the
        // request.
        event.setAccepted(false);
        QCoreApplication::sendEvent(w, &event);
        if (event.isAccepted()) return true;
    }
    return false;
}

KeepAliveSet::KeepAliveSet(QWidget* container) : QObject(container) { container->installEventFilter(this); }

bool KeepAliveSet::isKept(const QWidget* row) const { return kept_.contains(row); }
int KeepAliveSet::size() const { return int(kept_.size()); }

bool KeepAliveSet::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != KeepAliveEvent::eventType()) return QObject::eventFilter(watched, event);
    auto* request = static_cast<KeepAliveEvent*>(event);
    const QWidget* row = request->row();
    const bool had = kept_.contains(row);
    if (request->keep() && !had) {
        kept_.insert(row);
        // A destroyed row leaves the set.
        connect(row, &QObject::destroyed, this, [this, row] {
            if (kept_.remove(row)) Q_EMIT changed();
        });
        Q_EMIT changed();
    } else if (!request->keep() && had) {
        kept_.remove(row);
        // Otherwise a row kept again later would have two connections.
        disconnect(row, &QObject::destroyed, this, nullptr);
        Q_EMIT changed();
    }
    // Accepted even when nothing changed, or a repeated request would climb on to an outer list.
    request->accept();
    return true;
}

}  // namespace velora
