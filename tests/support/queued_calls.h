#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSet>

namespace velora::test {

// The queued calls (invokeMethod, queued connections) the event loop
// delivers while this lives, and the objects they went to.
class QueuedCalls : public QObject {
public:
    QueuedCalls() { QCoreApplication::instance()->installEventFilter(this); }

    int count() const { return count_; }
    qsizetype receivers() const { return receivers_.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MetaCall) {
            ++count_;
            receivers_.insert(watched);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int count_ = 0;
    QSet<const QObject*> receivers_;
};

}  // namespace velora::test
