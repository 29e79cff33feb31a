// Screenshots of the settings page on its panes, and the shortcut pane with a
// row being edited.
#include "features/settings/presentation/account_pages/account_pages_install.h"
#include "features/settings/presentation/account_pages/change_password_page.h"
#include "features/settings/presentation/cache/chat_record_manage_page.h"
#include "features/settings/presentation/pages/desktop_settings_page.h"
#include "features/settings/presentation/pages/desktop_shortcut_settings_content.h"
#include "platform/state/provider_container.h"
#include "shared/media/media_storage_service.h"
#include "screenshot_tool.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QThread>
#include <QVBoxLayout>

#include <utility>

// Opens the settings page in a real window and saves a PNG of it for each listed pane, then adds
// states that need preparation: a submitted password form, a cache pane over files written here,
// and the shortcut pane with a row in editing. One window and one page serve the whole run, so
// each step starts from what the previous one left selected. The process returns 2 without an
// output folder, 1 when the shortcut pane cannot be found, and 0 otherwise.
int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto out = velora::test::outputFolder(argc, argv);
    if (!out) return 2;
    velora::installSettingsAccountPages();
    QWidget window;
    auto* container = new velora::ProviderContainer(&window);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new velora::DesktopSettingsPage(container);
    layout->addWidget(page);
    window.resize(900, 640);
    window.show();
    using Kind = velora::DesktopSettingsPage::MenuItemType;
    const std::pair<Kind, const char*> shots[] = {{Kind::appearance, "chat_background"},
                                                  {Kind::fontSize, "font_size"},
                                                  {Kind::notificationSound, "notification"},
                                                  {Kind::about, "about"},
                                                  {Kind::shortcut, "shortcut"},
                                                  {Kind::modifyInviteCode, "modify_invite_code"},
                                                  {Kind::modifyPassword, "password_set_mode"},
                                                  {Kind::feedback, "feedback"}};
    for (const auto& [kind, name] : shots) {
        page->select(kind);
        // Several rounds of the event loop, so that layout and work queued by select() get their
        // turn before the picture is taken.
        for (int i = 0; i < 10; ++i) app.processEvents();
        window.grab().save(*out + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
    }
    // The password pane with every error of an empty form.
    if (auto* password = page->findChild<velora::ChangePasswordPage*>()) {
        // handleSubmit() is a coroutine; waitFor keeps the event loop turning until it has
        // finished, so the errors are set before the grab.
        QCoro::waitFor(password->handleSubmit());
        for (int i = 0; i < 10; ++i) app.processEvents();
        window.grab().save(*out + QStringLiteral("/password_errors.png"));
    }
    // The cache pane over a small cache; its sizes are read on a worker.
    if (const auto cacheRoot = velora::MediaStorageService::getStorageDir()) {
        // One file for each size range: 1572864 bytes are 1.5 MiB, 1024 are exactly 1 KiB and 900
        // stay below it.
        for (const auto& [kind, bytes] : {std::pair{"images", 1572864}, std::pair{"videos", 1024}, std::pair{"thumbnails", 900}}) {
            QDir().mkpath(*cacheRoot + QLatin1Char('/') + QLatin1String(kind) + QStringLiteral("/2024-03-01"));
            QFile file(*cacheRoot + QLatin1Char('/') + QLatin1String(kind) + QStringLiteral("/2024-03-01/a"));
            if (file.open(QIODevice::WriteOnly)) file.write(QByteArray(bytes, 'x'));
        }
    }
    page->select(Kind::chatRecordManage);
    // At most 200 rounds of 5 ms, about a second. Each round lets the worker's result be delivered
    // to this thread.
    for (int i = 0; i < 200; ++i) {
        // Looked up anew in each round, so a pane that is not built yet is simply tried again.
        const auto* cache = page->currentPane()->findChild<velora::ChatRecordManagePage*>();
        if (cache && !cache->isLoading()) break;
        app.processEvents();
        QThread::msleep(5);
    }
    for (int i = 0; i < 10; ++i) app.processEvents();
    window.grab().save(*out + QStringLiteral("/cache.png"));

    page->select(Kind::shortcut);
    for (int i = 0; i < 10; ++i) app.processEvents();
    // Editing "截图": Ctrl+Alt+Shift+L belongs to the lock.
    auto* shortcuts = page->findChild<velora::DesktopShortcutSettingsContent*>();
    if (!shortcuts) return 1;
    QCoro::waitFor(shortcuts->startEditing(velora::ShortcutType::screenshot));
    for (int i = 0; i < 10; ++i) app.processEvents();
    // The native scan code is the evdev code plus 8: L is 38, so 46 is sent. The event goes
    // straight to the recorder and needs no keyboard focus.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_L, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 38 + 8, 0, 0);
    QCoreApplication::sendEvent(shortcuts->recorder(), &press);
    for (int i = 0; i < 10; ++i) app.processEvents();
    window.grab().save(*out + QStringLiteral("/shortcut_editing.png"));
    return 0;
}
