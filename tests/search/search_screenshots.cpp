// A screenshot of the search result panel over the conversation list with
// all three sections. Not a test: run it under Xvfb and look at the picture.
//
//   xvfb-run -s "-screen 0 1280x800x24" search_screenshots <out-dir>
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/search/presentation/providers/search_provider.h"
#include "shared/preferences/font_size_provider.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include "../support/screenshot_tool.h"
#include "search_samples.h"

#include <cstdio>

using namespace velora;

int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = velora::test::outputFolder(argc, argv);
    if (!outDir) return 2;

    ProviderContainer container;
    container.read(fontSizeProvider)->setState(1.0);
    QWidget window;
    window.setStyleSheet(QStringLiteral("background:#F7F7F7;"));
    auto* page = new DesktopConversationPage(container, nullptr, &window);
    window.resize(720, 700);
    page->resize(320, 700);
    window.move(0, 0);
    window.show();

    // After the page's start, which clears the search, and after the field's
    // own search (which finds nothing here).
    QTimer::singleShot(1000, &app, [&]() {
        if (auto* field = page->findChild<QLineEdit*>()) field->setText(QStringLiteral("an"));
    });
    QTimer::singleShot(1600, &app, [&]() { container.read(searchProvider)->setState(velora::test::sampleState()); });
    QTimer::singleShot(2400, &app, [&]() {
        const QString file = QDir(*outDir).filePath(QStringLiteral("search_overlay.png"));
        const bool ok = window.grab().save(file);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
        app.quit();
    });
    return app.exec();
}
