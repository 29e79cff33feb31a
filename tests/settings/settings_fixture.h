#pragma once

#include "window_fixture.h"

#include "core/storage/preference_store.h"
#include "core/storage/user_storage.h"
#include "platform/state/provider_container.h"
#include "test_util.h"

#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

namespace velora::test {

// Runs the event loop until nothing queued is left to deliver.
inline void settle() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// A window root with its own state container; the page goes inside it.
class ContainerRoot : public QWidget {
public:
    ContainerRoot() : container(new ProviderContainer(this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        resize(900, 640);
    }
    void place(QWidget* page) { layout()->addWidget(page); }
    ProviderContainer* container;
};

// A recording main window, a settings window holding a ContainerRoot, and a
// private store.
class SettingsWindowFixture : public WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        root = new ContainerRoot;
        settings = openWindow(QStringLiteral("settings"), root);
        ASSERT_TRUE(settings);
    }
    // A root placed into the main window instead.
    ContainerRoot* mainRoot() {
        auto* r = new ContainerRoot;
        main_->setRoot(r);
        main_->show();
        return r;
    }

    QTemporaryDir dir;
    PreferenceStore store{dir.filePath(QStringLiteral("prefs.json"))};
    UserStorage storage{store, dir.path()};
    ContainerRoot* root = nullptr;
    Engine* settings = nullptr;
};

}  // namespace velora::test
