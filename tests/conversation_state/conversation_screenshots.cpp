// A screenshot of the conversation list column on a real display: pinned,
// muted, draft, @ and selected rows, one row under the pointer, and the
// notices row. Not a test: run it under Xvfb and look at the picture.
//
//   xvfb-run -s "-screen 0 1280x800x24" conversation_screenshots <out-dir>
#include "features/conversation/presentation/providers/current_chat_conversation.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "shared/preferences/font_size_provider.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QListView>
#include <QTimer>

#include "../support/screenshot_tool.h"

#include <cstdio>

using namespace velora;

namespace {

// The type comes from the id's prefix alone: "group_team" gives "group", while "c2c_lin" and also
// "system_notifications" give "c2c". A caller that wants another type must set it on the returned
// value. Times are counted back from now, so the ages in the list stay the same on whatever day
// the picture is taken.
Conversation row(const QString& id, const QString& name, const QString& last, qint64 minutesAgo, int unread = 0) {
    Conversation c;
    c.conversationID = id;
    c.type = id.startsWith(QStringLiteral("group_")) ? QStringLiteral("group") : QStringLiteral("c2c");
    c.showName = name;
    c.lastMessage = ConversationLastMessage{last};
    c.lastMessageTime = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    c.unreadCount = unread;
    return c;
}

QList<Conversation> sampleRows() {
    Conversation notices = row(QStringLiteral("system_notifications"), QStringLiteral("系统通知"),
                               QStringLiteral("版本 2.3 更新说明"), 3, 1);
    // Replaces the "c2c" that row() chose, since this id has no "group_" prefix.
    notices.type = QStringLiteral("system");
    Conversation pinned = row(QStringLiteral("c2c_lin"), QStringLiteral("林晓"), QStringLiteral("明天十点见"), 5);
    pinned.isPinned = true;
    Conversation at =
        row(QStringLiteral("group_team"), QStringLiteral("产品研发群"), QStringLiteral("王磊: @林晓 看下这个"), 8, 3);
    at.groupAtType = 1;
    // The id must equal the one main() hands to currentChatConversationProvider, or no row is
    // drawn as selected.
    Conversation selected = row(QStringLiteral("c2c_zhou"), QStringLiteral("周明"), QStringLiteral("好的，收到"), 20);
    selected.draftText = QStringLiteral("还没写完的话");
    selected.draftTime = QDateTime::currentDateTime().addSecs(-60);
    Conversation draft = row(QStringLiteral("c2c_chen"), QStringLiteral("陈静"), QStringLiteral("图片"), 40);
    draft.draftText = QStringLiteral("周末一起去看展吗");
    draft.draftTime = QDateTime::currentDateTime().addSecs(-30 * 60);
    Conversation muted =
        row(QStringLiteral("group_family"), QStringLiteral("家庭群"), QStringLiteral("妈妈: [图片]"), 90, 120);
    muted.isMuted = true;
    Conversation quiet =
        row(QStringLiteral("group_run"), QStringLiteral("夜跑小分队"), QStringLiteral("今晚下雨，改期"), 300);
    quiet.isMuted = true;
    Conversation everyone = row(QStringLiteral("group_all"), QStringLiteral("公司全员群"),
                                QStringLiteral("行政: @所有人 周五停电"), 600, 1);
    everyone.groupAtType = 2;
    // Both texts are longer than a 300 pixel column can hold. The row stands last in the list and
    // has the oldest time, and main() finds it as the last index when it places the pointer.
    Conversation hovered =
        row(QStringLiteral("c2c_he"), QStringLiteral("何一帆 (a very long remark that does not fit)"),
            QStringLiteral("一条很长很长的消息预览，长到一行放不下，需要省略号来截断"), 2000);
    return {notices, pinned, at, selected, draft, muted, quiet, everyone, hovered};
}

}  // namespace

int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = velora::test::outputFolder(argc, argv);
    if (!outDir) return 2;

    // Declared before the window, so it is destroyed after the window and the page that was built
    // on it.
    ProviderContainer container;
    container.read(fontSizeProvider)->setState(1.0);
    ConversationState state;
    state.conversations = sampleRows();
    state.isInit = true;
    state.hasMore = false;
    container.read(conversationProvider)->setState(state);
    container.read(currentChatConversationProvider)->setConversationId(QStringLiteral("c2c_zhou"));

    QWidget window;
    window.setStyleSheet(QStringLiteral("background:white;"));
    // The window owns the page as its child. No layout joins them, so the page is given the
    // window's size by hand.
    auto* page = new DesktopConversationPage(container, nullptr, &window);
    window.resize(300, 700);
    page->resize(window.size());
    window.move(0, 0);
    window.show();

    // The delay gives the event loop time to show and lay out the list before a row's rectangle is
    // asked for. The captured locals stay alive because main() waits in exec().
    QTimer::singleShot(800, &app, [&]() {
        QListView* list = page->listView();
        // The rectangle is in viewport coordinates, so its centre is mapped through the viewport,
        // not the list or the window.
        const QRect last = list->visualRect(page->model()->index(int(state.conversations.size()) - 1));
        QCursor::setPos(list->viewport()->mapToGlobal(last.center()));
    });
    // Fires 800 ms after the pointer was moved, which leaves time for the hover repaint. The
    // widget is rendered by grab(), so the pointer itself is not in the picture.
    QTimer::singleShot(1600, &app, [&]() {
        const QString file = QDir(*outDir).filePath(QStringLiteral("conversation_list.png"));
        const bool ok = window.grab().save(file);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
        app.quit();
    });
    return app.exec();
}
