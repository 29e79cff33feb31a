#pragma once

#include <QObject>
#include <QVariant>

namespace velora {

// The floating notice view of the process: its current item and whether it
// is shown and expanded. Sign-out closes it; nothing in this build opens it.
class WebViewPipManager : public QObject {
    Q_OBJECT
public:
    static WebViewPipManager& instance();

    // Hides it, forgets the item and tells the listeners.
    void close();

Q_SIGNALS:
    void changed();

private:
    WebViewPipManager() = default;

    QVariant currentItem_;
    bool isShowing_ = false;
    bool isExpanded_ = false;
};

}  // namespace velora
