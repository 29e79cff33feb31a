#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSet>

class QWidget;

namespace velora {

// A row's request that the list around it keep the row (and so its view
// state) while the list builds and drops rows as it scrolls.
class KeepAliveEvent : public QEvent {
public:
    KeepAliveEvent(QWidget* row, bool keep);
    static QEvent::Type eventType();
    QWidget* row() const { return row_; }
    bool keep() const { return keep_; }

private:
    QWidget* row_;
    bool keep_;
};

// Sends the request up the parent chain of `row` until an ancestor accepts
// it. Answers whether one did.
bool requestKeepAlive(QWidget* row, bool keep);

// What a list keeps: installed on the list's container widget, it accepts
// the requests of the rows inside and records them. A list that recycles
// rows asks isKept() before it drops one.
class KeepAliveSet : public QObject {
    Q_OBJECT
public:
    explicit KeepAliveSet(QWidget* container);
    bool isKept(const QWidget* row) const;
    int size() const;

Q_SIGNALS:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSet<const QWidget*> kept_;
};

}  // namespace velora
