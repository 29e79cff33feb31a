// Screenshots of the history dialog with file hits (a one-to-one chat) and of
// the full page of a group with its time headers. Not a test: run it under
// Xvfb and look at the pictures.
//
//   xvfb-run -s "-screen 0 1280x800x24" chat_history_screenshots <out-dir>
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/chat/presentation/chat_history/pages/desktop_chat_history_page.h"
#include "features/chat/presentation/chat_history/pages/mobile_chat_history_page.h"
#include "features/chat/presentation/chat_history/providers/chat_history_provider.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <QVBoxLayout>

#include "../support/screenshot_tool.h"

#include <cstdio>

using namespace velora;

namespace {

// Built in local time, so the wall clock reads 09:07 in any time zone while the epoch value
// differs between machines. The unit is seconds, as are the offsets added below.
const qint64 kMorning = QDateTime(QDate(2024, 3, 5), QTime(9, 7)).toSecsSinceEpoch();

// Dates step by 26 hours, so each file falls on another day and hour: file 0 at 09:07 on 5 March,
// file 1 at 11:07 on the 6th, file 2 at 13:07 on the 7th.
ChatMessage file(int i, bool own, const QString& name, qint64 size) {
    ChatMessageFields f;
    f.msgId = QStringLiteral("f%1").arg(i);
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = 6;
    f.isSelf = own;
    f.status = 2;
    f.senderID = own ? QStringLiteral("me") : QStringLiteral("bob");
    f.senderNickname = own ? QStringLiteral("Me") : QStringLiteral("Bob");
    f.timestamp = kMorning + i * 3600 * 26;
    f.fileName = name;
    f.fileSize = size;
    f.fileUrl = QStringLiteral("https://files.example/") + name;
    return ChatMessage(std::move(f));
}

// The sender id doubles as the nickname, so a card such as "Ann (设计)" in the picture must come
// from the members state that main fills.
ChatMessage text(int i, const QString& sender, const QString& body, qint64 at) {
    ChatMessageFields f;
    f.msgId = QStringLiteral("t%1").arg(i);
    f.conversationID = QStringLiteral("group_team");
    f.type = 1;
    f.status = 2;
    f.senderID = sender;
    f.senderNickname = sender;
    f.text = body;
    f.timestamp = at;
    return ChatMessage(std::move(f));
}

bool save(QWidget& window, const QString& file) {
    const bool ok = window.grab().save(file);
    std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto outDir = velora::test::outputFolder(argc, argv);
    if (!outDir) return 2;

    QWidget window;
    window.resize(968, 711);
    // Declared after the window and so destroyed before it, while the pointer it was given is
    // still valid.
    ProviderContainer container(&window);
    ProviderContainer::setRoot(&container);
    GroupMembersState members;
    // zoe, who also writes in the group below, has no entry here, which gives the picture one
    // sender without a name card. The cards need fromUtf8 because fromLatin1 would garble the
    // Chinese characters.
    for (const auto& [id, card] : {std::pair{"ann", "Ann (设计)"}, {"li", "李雷"}}) {
        GroupMember m;
        m.userID = QString::fromLatin1(id);
        m.nickName = QString::fromLatin1(id);
        m.nameCard = QString::fromUtf8(card);
        members.members.append(m);
    }
    container.read(groupMembersProvider, QStringLiteral("team"))->setState(members);
    window.show();

    DesktopChatHistoryPage* dialog =
        DesktopChatHistoryPage::show(&window, QStringLiteral("c2c_bob"), false, QStringLiteral("Bob"));
    // All three timers count from about the same moment, before exec starts, so the dialog has 900
    // ms to draw this state and the page later has 1000 ms. Capturing main's locals by reference
    // works because exec returns before they are destroyed.
    QTimer::singleShot(300, &app, [&] {
        ChatHistory* history = container.read(chatHistoryProvider, QStringLiteral("c2c_bob"));
        // Edits a copy and sets it whole, so the fields not named here keep their current values.
        ChatHistoryState s = history->state();
        s.filterType = FilterType::file;
        s.messages = {file(0, false, QStringLiteral("季度计划.pdf"), 482'113),
                      file(1, true, QStringLiteral("meeting-notes.docx"), 23'552),
                      file(2, false, QStringLiteral("photos-2024.zip"), 84'221'001)};
        s.hasMore = false;
        history->setState(s);
    });
    QTimer::singleShot(1200, &app, [&] {
        save(window, *outDir + "/chat_history_dialog_files.png");
        dialog->finish(false);
        auto* page = new MobileChatHistoryPage(&container, QStringLiteral("group_team"), true, &window);
        // Centred at full height: (968 - 400) / 2 = 284.
        page->setGeometry(284, 0, 400, 711);
        page->show();
        ChatHistory* history = container.read(chatHistoryProvider, QStringLiteral("group_team"));
        ChatHistoryState s = history->state();
        s.searchKeyword = QStringLiteral("lunch");
        // Newest first: 09:57:00, 09:55:20 and 09:07:00, so two messages lie 100 seconds apart and
        // the third 2900 seconds before them.
        s.messages = {text(0, QStringLiteral("ann"), QStringLiteral("lunch at noon?"), kMorning + 3000),
                      text(1, QStringLiteral("li"), QStringLiteral("lunch sounds good"), kMorning + 2900),
                      text(2, QStringLiteral("zoe"), QStringLiteral("no lunch for me today"), kMorning)};
        s.hasMore = true;
        history->setState(s);
    });
    QTimer::singleShot(2200, &app, [&] {
        save(window, *outDir + "/chat_history_group_page.png");
        app.quit();
    });
    return app.exec();
}
