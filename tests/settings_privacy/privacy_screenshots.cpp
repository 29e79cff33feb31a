// Screenshots of the about, friend permissions, blacklist (with users and
// empty) and account cancellation pages on a real display. Not a test: run
// it under Xvfb and look at the pictures.
//
//   xvfb-run -s "-screen 0 1920x1080x24" privacy_screenshots <out-dir>
#include "im/im_managers/friendship_manager.h"
#include "im/im_managers/im_sdk.h"
#include "features/profile/presentation/pages/about_page.h"
#include "features/settings/presentation/privacy_pages/account_cancellation_page.h"
#include "features/settings/presentation/privacy_pages/contact_blacklist_page.h"
#include "features/settings/presentation/privacy_pages/friend_permissions_page.h"

#include "../support/chat_core_harness.h"
#include "../support/screenshot_tool.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>

using namespace velora;

namespace {

// Handling one event can post others, hence the repeated passes. Deferred deletes are sent
// explicitly because processEvents() does not deliver them when no event loop is running.
void settle() {
    for (int i = 0; i < 40; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Builds the page in a window of its own, which owns it and deletes it on return. Without `ready`
// the picture is taken after a single settle().
void shoot(const QString& outDir, const QString& name, const std::function<QWidget*()>& make,
           const std::function<bool(QWidget*)>& ready = {}) {
    QWidget window;
    window.resize(720, 640);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* page = make();
    layout->addWidget(page);
    window.show();
    // Gives up after 200 rounds of 40 passes, 8000 in all, and takes the picture anyway, so a page
    // that never gets ready cannot hang the run.
    for (int i = 0; i < 200 && ready && !ready(page); ++i) settle();
    settle();
    const QString file = QDir(outDir).filePath(name + QStringLiteral(".png"));
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
}

}  // namespace

int main(int argc, char** argv) {
    test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto out = test::outputFolder(argc, argv);
    if (!out) return 2;

    // These three pages are taken before any SDK is installed; only the blacklist shots below need
    // the chat core.
    shoot(*out, QStringLiteral("about"), [] { return new AboutPage; });
    shoot(*out, QStringLiteral("friend_permissions"), [] { return new FriendPermissionsPage; });
    shoot(*out, QStringLiteral("account_cancellation"), [] { return new AccountCancellationPage(nullptr); });

    auto core = test::openAliceCore();
    if (!core) return 1;
    auto sdk = test::signedInSdk(*core, AppConfig::instance().chatAppId, QStringLiteral("alice"));
    setImSdkForTests(sdk.get());
    // The cast is unchecked, so this may be passed only with a `make` that returns a
    // ContactBlacklistPage.
    const auto loaded = [](QWidget* page) { return !static_cast<ContactBlacklistPage*>(page)->isLoading(); };
    // Has to come before addToBlacklist() below, as both shots use the same account.
    shoot(*out, QStringLiteral("blacklist_empty"), [] { return new ContactBlacklistPage; }, loaded);
    // Gives bob a remark so that the picture has both kinds of row: remark with nickname for bob,
    // nickname alone for dave.
    test::run(FriendshipManager::setFriendRemark(QStringLiteral("Bobby"), QStringLiteral("bob")));
    test::run(FriendshipManager::addToBlacklist({QStringLiteral("bob"), QStringLiteral("dave"), QStringLiteral("erin")}));
    shoot(*out, QStringLiteral("blacklist"), [] { return new ContactBlacklistPage; }, loaded);
    // Clears the global pointer while `sdk` is still alive; it is destroyed when main returns.
    setImSdkForTests(nullptr);
    return 0;
}
