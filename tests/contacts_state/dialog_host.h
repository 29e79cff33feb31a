#pragma once

#include "platform/state/provider_container.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

namespace velora::test {

// A shown window that owns the test's state container for as long as it
// lives, so the dialogs opened over it find that container.
class DialogHost {
public:
    explicit DialogHost(ProviderContainer* container) : container_(container) {
        window.resize(800, 700);
        container_->setParent(&window);
        window.show();
        QCoreApplication::processEvents();
    }
    ~DialogHost() { container_->setParent(nullptr); }

    // A click on the dimmed area at the window's top left corner.
    void clickOutside(QWidget* overlay) { QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5)); }

    QWidget window;

private:
    ProviderContainer* container_;
};

}  // namespace velora::test
