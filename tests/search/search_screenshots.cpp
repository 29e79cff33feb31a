// A screenshot of the search result panel over the conversation list with
// all three sections. Not a test: run it under Xvfb and look at the picture.
//
//   xvfb-run -s "-screen 0 1280x800x24" search_screenshots <out-dir>
#include "core/im/im_managers/search_manager.h"
#include "features/contacts/data/domain/friend_remark_util.h"
#include "features/conversation/presentation/pages/desktop/desktop_conversation_page.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/settings/presentation/providers/font_size_provider.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QTimer>

#include "../support/screenshot_tool.h"

#include <cstdio>

using namespace velora;

namespace {

SearchState sampleState() {
    SearchState s;
    s.keyword = QStringLiteral("an");
    Contact anna;
    anna.userID = QStringLiteral("u_anna");
    anna.nickName = QStringLiteral("ann");
    anna.friendCustomInfo.insert(FriendRemarkUtil::kCustomRemarkKey, QStringLiteral("Anna 设计部"));
    anna.customInfo.insert(QStringLiteral("UserName"), QStringLiteral("anna_88"));
    Contact dan;
    dan.userID = QStringLiteral("u_dan");
    dan.nickName = QStringLiteral("Daniel");
    s.matchedContacts = {anna, dan};
    Group team;
    team.groupID = QStringLiteral("40001234");
    team.groupName = QStringLiteral("Android 开发组");
    team.memberCount = 18;
    Group family;
    family.groupID = QStringLiteral("40005678");
    family.groupName = QStringLiteral("家庭群");
    family.memberCount = 6;
    s.matchedGroups = {{team, {}, true}, {family, {GroupMember{.userID = QStringLiteral("u_anna")}}, false}};

    SdkMessage sdk;
    sdk.msgID = QStringLiteral("m1");
    sdk.timestamp = QDateTime::currentSecsSinceEpoch() - 3600;
    MessageSearchResultItem one;
    one.conversationID = QStringLiteral("c2c_u_anna");
    one.conversationName = QStringLiteral("Anna 设计部");
    one.messageCount = 1;
    one.message = ChatMessage::fromSdkMessage(sdk);
    one.highlightedText = SearchManager::highlightKeywords({QStringLiteral("an")},
                                                           QStringLiteral("<b> tags & plans: can we meet at 3?"));
    MessageSearchResultItem several;
    several.conversationID = QStringLiteral("group_40001234");
    several.conversationName = QStringLiteral("Android 开发组");
    several.isGroupChat = true;
    several.messageCount = 7;
    s.messageResults = {one, several};
    s.messagesTotalCount = 25;
    return s;
}

}  // namespace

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
    QTimer::singleShot(1600, &app, [&]() { container.read(searchProvider)->setState(sampleState()); });
    QTimer::singleShot(2400, &app, [&]() {
        const QString file = QDir(*outDir).filePath(QStringLiteral("search_overlay.png"));
        const bool ok = window.grab().save(file);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
        app.quit();
    });
    return app.exec();
}
