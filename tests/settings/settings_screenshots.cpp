// Screenshots of the settings page on four of its panes.
#include "features/settings/presentation/pages/desktop_settings_page.h"
#include "platform/state/provider_container.h"
#include "screenshot_tool.h"

#include <QApplication>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto out = velora::test::outputFolder(argc, argv);
    if (!out) return 2;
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
                                                  {Kind::about, "about"}};
    for (const auto& [kind, name] : shots) {
        page->select(kind);
        for (int i = 0; i < 10; ++i) app.processEvents();
        window.grab().save(*out + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
    }
    return 0;
}
