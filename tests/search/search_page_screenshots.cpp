// Screenshots of the search page (its history, then its hits) and of the
// message search page of one group. Not a test: run it under Xvfb and look
// at the pictures.
//
//   xvfb-run -s "-screen 0 1280x800x24" search_page_screenshots <out-dir>
#include "core/storage/preference_store.h"
#include "features/search/presentation/pages/search_history.h"
#include "features/search/presentation/pages/search_messages_page.h"
#include "features/search/presentation/pages/search_page.h"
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

namespace {

// Renders the widget as it stands now and writes it as a PNG into the folder. A failed save shows
// up in the printed line and nowhere else: the run goes on and the exit code stays the same.
void save(QWidget& widget, const QString& dir, const QString& name) {
    const QString file = QDir(dir).filePath(name);
    const bool ok = widget.grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
}

SearchMessagesParams groupHits() {
    SearchMessagesParams params;
    params.conversationID = QStringLiteral("group_40001234");
    params.conversationName = QStringLiteral("Android 开发组");
    params.isGroupChat = true;
    params.keyword = QStringLiteral("an");
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The ages are ten minutes, 25 hours (90000 s) and 40 days, so the rows' times differ widely.
    // They count back from now, which keeps the pictures alike whenever the tool runs.
    const struct {
        const char* sender;
        const char* text;
        qint64 ago;
    } rows[] = {{"Anna", "Plan for Android release: can we ship on Friday?", 600},
                {"Daniel", "AN early build is on the share, and another one tonight", 90000},
                {"Chen", "", 40 * 86400}};
    for (const auto& r : rows) {
        SdkMessage sdk;
        sdk.msgID = QString::fromUtf8(r.sender);
        sdk.sender = QString::fromUtf8(r.sender).toLower();
        sdk.nickName = QString::fromUtf8(r.sender);
        sdk.timestamp = now - r.ago;
        // An empty text leaves the element type and text element unset, so Chen's row shows how a
        // message without text looks.
        if (*r.text) {
            sdk.elemType = 1;
            sdk.textElem = SdkTextElem{.text = QString::fromUtf8(r.text)};
        }
        params.messages.append(ChatMessage::fromSdkMessage(sdk));
    }
    return params;
}

}  // namespace

int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = velora::test::outputFolder(argc, argv);
    if (!outDir) return 2;

    // Stored before the page is built, so the page finds it on opening. Seven entries are more
    // than the five chips of a collapsed history, so the expand chip is in the picture too.
    PreferenceStore::instance().setStringList(
        SearchHistory::kKey, {QStringLiteral("Anna"), QStringLiteral("发布计划"), QStringLiteral("a rather long keyword typed once"),
                              QStringLiteral("周报"), QStringLiteral("Android"), QStringLiteral("kiwi"), QStringLiteral("会议")});
    ProviderContainer container;
    container.read(fontSizeProvider)->setState(1.0);
    SearchPage page(&container);
    page.resize(420, 640);
    page.move(0, 0);
    page.show();
    SearchMessagesPage messages(&container, groupHits());
    messages.resize(420, 640);
    messages.move(440, 0);
    messages.show();

    QTimer::singleShot(800, &app, [&]() {
        save(page, *outDir, QStringLiteral("search_page_history.png"));
        save(messages, *outDir, QStringLiteral("search_messages_page.png"));
        // Without the blocker the new text would start the page's own search after its typing
        // pause, and that answer could replace the sample state before the second picture at 1600
        // ms.
        const QSignalBlocker quiet(page.field());
        page.field()->setText(QStringLiteral("an"));
        container.read(searchProvider)->setState(velora::test::sampleState());
    });
    // Runs 800 ms after the sample state was set, which leaves the page time to lay out its rows.
    QTimer::singleShot(1600, &app, [&]() {
        save(page, *outDir, QStringLiteral("search_page_results.png"));
        app.quit();
    });
    return app.exec();
}
