#pragma once

// The fixture of the end-to-end tests: velora-devserver on random ports (with
// its demo data) and the whole client in this process, driven through its
// pages with mouse and keys.
#include "api_fixture.h"
#include "e2e_driver.h"

#include "app/contacts_column/contacts_list_model.h"
#include "app/contacts_column/desktop_contacts_page.h"
#include "app/shell/desktop_shell.h"
#include "core/storage/user_storage.h"
#include "app/shell/desktop_tab_column.h"
#include "domain/chat/im_codes.h"
#include "domain/chat/quote_message.h"
#include "domain/chat/temp_message_id.h"
#include "features/chat/presentation/chat_history/pages/desktop_chat_history_page.h"
#include "features/chat/presentation/pages/desktop/chat_selection.h"
#include "features/chat/presentation/pages/desktop/desktop_chat_page.h"
#include "features/chat/presentation/pages/desktop/desktop_message_list.h"
#include "features/chat/presentation/pages/desktop/forward_pickers.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/contact_sidebar/chat_contact_sidebar.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "features/contacts/presentation/group_pages/select_members_page.h"
#include "features/contacts/presentation/pages/desktop_groups_page.h"
#include "features/contacts/presentation/user_pages/desktop_add_friend_page.h"
#include "features/contacts/presentation/user_pages/desktop_user_detail_page.h"
#include "features/contacts/presentation/widgets/add_friend_dialog.h"
#include "features/contacts/presentation/widgets/select_friends_bottom_sheet.h"
#include "app/conversation_column/desktop_conversation_page.h"
#include "shared/widgets/positioned_list/positioned_list.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "features/conversation/presentation/widgets/desktop_conversation_item.h"
#include "features/search/presentation/providers/search_provider.h"
#include "features/search/presentation/widgets/desktop_search_bar.h"
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"
#include "features/settings/presentation/pages/desktop_settings_page.h"
#include "host/main_app_window.h"
#include "platform/async/next_frame.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_listeners.h"
#include "platform/windows/multi_window.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"
#include "platform/windows/engine.h"

#include "shared/notifications/notification_util.h"
#include "shared/widgets/cached_network_image.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/text_view/document_text_view.h"

#include "../support/devserver_session.h"
#include "../support/notify_fakes.h"
#include "../support/drop_files.h"
#include "../support/test_util.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>
#include <QWindow>

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace velora::test {

inline constexpr int kStepMs = 20000;  // one network round trip or page change, generously

// What another device receives, as its chat SDK reports new and revoked messages.
struct Inbox : SdkAdvancedMsgListener {
    QList<SdkMessage> received;
    QStringList revoked;
    void onRecvNewMessage(const SdkMessage& message) override { received.append(message); }
    void onRecvMessageRevoked(const QString& msgID) override { revoked.append(msgID); }
    void onRecvMessageRevokedWithInfo(const QString& msgID, const SdkUserFullInfo&, const QString&) override {
        revoked.append(msgID);
    }
    const SdkMessage* withText(const QString& text) const {
        for (const SdkMessage& m : received)
            if (m.textElem && m.textElem->text.contains(text)) return &m;
        return nullptr;
    }
};

class ClientE2ETest : public AccountApiTest {
protected:
    void SetUp() override {
        // No desktop session bus: the client meets no notification service
        // or tray of the machine running the test, as on a fresh machine.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        AccountApiTest::SetUp();  // the server, and the enterprise code kCode
        if (HasFatalFailure()) return;
        AppConfig::replace(configFromStartLine(server));
        client = std::make_unique<InProcessClient>(updaterForClient());
        toasts = std::make_unique<ToastLog>(*client);
        ASSERT_TRUE(client->start());
    }

    void TearDown() override {
        other.reset();
        toasts.reset();
        client.reset();
        // A test that put a link of its own in front of the client's leaves
        // the next one the plain link.
        ChatSdk::setDefaultTransportFactory({});
        leaveDevServer();
    }

    // The updater the client's host starts with; none unless a test's fixture
    // builds one (the server's settings are in place when this is asked).
    virtual std::shared_ptr<UpdateDriver> updaterForClient() { return {}; }

    // Waits until the calls queued so far (work put off to after a frame)
    // have run: a call queued now runs after them.
    void awaitQueuedCalls() {
        bool ran = false;
        afterNextFrame(nullptr, [&ran] { ran = true; });
        EXPECT_TRUE(waitUntil([&ran] { return ran; }, kStepMs)) << "the calls queued did not run";
    }

    // Waits for the router to show `location` in the shown window and answers its page.
    QWidget* awaitPage(const QString& location) {
        const bool shown = waitUntil([&] { return client->shows(location) && client->page(); }, kStepMs);
        EXPECT_TRUE(shown) << "wanted " << location.toStdString() << ", at " << client->location().toStdString()
                           << (client->windowShown() ? " (window shown)" : " (window hidden)");
        if (!shown) return nullptr;
        // The page's work queued for after its first frame runs before any
        // user could press a key.
        awaitQueuedCalls();
        return client->page();
    }

    // Waits for a toast with `text` shown after the first `from` toasts.
    bool awaitToast(const QString& text, int from) {
        const bool shown = waitUntil([&] { return toasts->indexOf(text, from) >= 0; }, kStepMs);
        EXPECT_TRUE(shown) << "no toast \"" << text.toStdString() << "\"; last: "
                           << (toasts->shown().isEmpty() ? std::string("none")
                                                         : toasts->shown().constLast().text.toStdString())
                           << "; at " << client->location().toStdString()
                           << ", errors shown: " << shownErrors().join(QStringLiteral(" | ")).toStdString();
        return shown;
    }

    // The error lines the current page shows under its fields.
    QStringList shownErrors() const {
        QStringList errors;
        if (QWidget* page = client->page())
            for (QLabel* line : page->findChildren<QLabel*>(QStringLiteral("fieldError")))
                if (line->isVisibleTo(page) && !line->text().isEmpty()) errors << line->text();
        return errors;
    }

    DesktopShell* shell() const { return client->engine()->window()->findChild<DesktopShell*>(); }

    // The desktop shell on "/conversation" in the shown window, signed in.
    void expectShell() {
        const auto shellShown = [&] {
            auto* s = shell();
            return client->shows(QStringLiteral("/conversation")) && s && s->isVisible();
        };
        ASSERT_TRUE(waitUntil(shellShown, kStepMs)) << "at " << client->location().toStdString();
        EXPECT_TRUE(auth()->state().isLoggedIn);
        EXPECT_TRUE(ChatSdk::instance().client().isLoggedIn());
    }

    // A first start without notification rights offers the settings once; "稍后" closes the offer.
    void dismissNotificationOffer() {
        QAbstractButton* later = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] { return (later = buttonWithText(client->engine()->window(), QStringLiteral("稍后"))); }, kStepMs));
        clickOn(later);
        ASSERT_TRUE(
            waitUntil([&] { return !buttonWithText(client->engine()->window(), QStringLiteral("稍后")); }, kStepMs));
    }

    AuthNotifier* auth() { return client->container()->read(authProvider); }

    // The chat user id of the account with `phone` (control API).
    QString imUserOf(const QString& phone) {
        return control(QStringLiteral("/accounts"), {{QStringLiteral("phone"), phone}})
            .object()
            .value("imUserId")
            .toString();
    }

    // A new account with `phone`, signed in on its own device (`other`); its
    // chat user id in `userID`.
    void newAccountOnOtherDevice(const QString& phone, QString& userID) {
        userID = seedAccount(phone);
        ASSERT_FALSE(userID.isEmpty());
        other = std::make_unique<OtherDevice>();
        ASSERT_NO_FATAL_FAILURE(signInOnDevice(*other, phone, QString::fromLatin1(kPassword), userID));
    }

    // Signs `device` in to the chat service as the account with `phone` and
    // `password` (chat user id `userID`).
    void signInOnDevice(OtherDevice& device, const QString& phone, const QString& password, const QString& userID) {
        const Answer sig = post(QStringLiteral("/chat/user-sig"), {}, tokenFor(phone, password));
        ASSERT_TRUE(sig.ok()) << sig.msg().toStdString();
        ASSERT_TRUE(device.signIn(QUrl(AppConfig::instance().chatGatewayUrl),
                                  sig.object().value("sdkAppId").toString().toLongLong(), userID,
                                  sig.object().value("userSig").toString()))
            << device.error.toStdString();
    }

    // The second demo account (`userID`) signed in on its own device (`other`).
    // Keeps `inbox` listening to the other device's messages until the answer goes.
    std::unique_ptr<Inbox, std::function<void(Inbox*)>> listenOnOtherDevice(Inbox& inbox) {
        other->sdk()->messages().addAdvancedMsgListener(&inbox);
        return {&inbox, [this](Inbox* i) { other->sdk()->messages().removeAdvancedMsgListener(i); }};
    }

    // The chat user ids of the two demo accounts, and the one-to-one chat of
    // the first with the second as the first sees it.
    struct DemoChat {
        QString me;
        QString friendId;
        QString chat;
    };
    DemoChat demoChat() {
        DemoChat d{imUserOf(QStringLiteral("13800000001")), imUserOf(QStringLiteral("13800000002")), QString()};
        EXPECT_FALSE(d.me.isEmpty());
        EXPECT_FALSE(d.friendId.isEmpty());
        d.chat = QStringLiteral("c2c_") + d.friendId;
        return d;
    }

    // A text message from `sender` to `receiver`, sent through the control API.
    void sendTextThroughControl(const QString& sender, const QString& receiver, const QString& text) {
        const Answer sent = control(QStringLiteral("/messages"),
                                    {{QStringLiteral("sender"), sender},
                                     {QStringLiteral("receiver"), receiver},
                                     {QStringLiteral("elemType"), SDK_ELEM_TYPE_TEXT},
                                     {QStringLiteral("element"), QJsonObject{{QStringLiteral("text"), text}}}});
        ASSERT_TRUE(sent.ok()) << sent.msg().toStdString();
    }

    // A click into the search field, then `keyword` typed over whatever the
    // field holds, once the field has the keys.
    void typeInSearchField(const QString& keyword) {
        auto* bar = client->engine()->window()->findChild<DesktopSearchBar*>();
        ASSERT_TRUE(bar);
        QLineEdit* field = bar->field();
        ASSERT_TRUE(waitUntil([&] { return field->isVisible(); }, kStepMs)) << "no search field shown";
        clickThroughWindow(field);
        ASSERT_TRUE(waitUntil([&] { return field->window()->focusWidget() == field; }, kStepMs))
            << "the search field did not take the keys: " << focusHolder();
        pressKey(field, Qt::Key_A, Qt::ControlModifier);
        typeKeys(field, keyword);
    }

    // The search panel once its search for `keyword` is over and it lists a
    // row of `kind` (the last such row's index in `row`); none when it never does.
    DesktopSearchResultsOverlay* awaitSearchRow(const QString& keyword, SearchResultsModel::Kind kind, int& row) {
        SearchNotifier* search = client->container()->read(searchProvider);
        DesktopSearchResultsOverlay* overlay = nullptr;
        row = -1;
        const bool listed = waitUntil([&] {
            overlay = client->engine()->window()->findChild<DesktopSearchResultsOverlay*>();
            if (!overlay || !overlay->isVisible() || search->state().isSearching ||
                overlay->model()->searchState().keyword != keyword)
                return false;
            for (int at = 0; at < overlay->model()->rowCount(); ++at)
                if (overlay->model()->rowAt(at)->kind == kind) row = at;
            return row >= 0;
        }, kStepMs);
        EXPECT_TRUE(listed) << "the search panel never listed a row of the kind asked for \"" << keyword.toStdString()
                            << "\"";
        return listed ? overlay : nullptr;
    }

    // A click on row `row` of the search panel.
    static void clickSearchRow(DesktopSearchResultsOverlay* overlay, int row) {
        QListView* list = overlay->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(overlay->model()->index(row)).center());
    }

    void secondDemoAccountOnOtherDevice(const QString& userID) {
        other = std::make_unique<OtherDevice>();
        ASSERT_NO_FATAL_FAILURE(
            signInOnDevice(*other, QStringLiteral("13800000002"), QString::fromLatin1(kDemoPassword), userID));
    }

    // The custom message `payload` sent from the other device to `to`; its
    // id and time.
    std::pair<QString, qint64> sendCustomFromOtherDevice(const QJsonObject& payload, const QString& to) {
        const QString data = QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
        const auto created = run(other->sdk()->messages().createCustomMessage(data, QStringLiteral("x"), QString()));
        EXPECT_TRUE(created.hasData());
        if (!created.hasData()) return {};
        const auto sent = run(other->sdk()->messages().sendMessage(*created.data, to, QString()));
        EXPECT_EQ(sent.code, 0) << sent.desc.toStdString();
        if (!sent.hasData()) return {};
        return {sent.data->msgID, sent.data->timestamp};
    }

    // A rich text of one picture piece per address, each of `size`, as a device sends it.
    static QJsonObject richTextPictures(const QStringList& urls, QSize size = QSize(64, 64)) {
        QJsonArray pieces;
        for (const QString& url : urls)
            pieces.append(QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                      {QStringLiteral("imageUrl"), url},
                                      {QStringLiteral("imageWidth"), size.width()},
                                      {QStringLiteral("imageHeight"), size.height()}});
        return {{QStringLiteral("type"), QStringLiteral("richText")}, {QStringLiteral("pieces"), pieces}};
    }

    // A video message's payload as a device sends it: its cover at `cover`,
    // the video at `url`.
    static QJsonObject videoPayload(const QString& cover, const QString& url) {
        return {{QStringLiteral("type"), QStringLiteral("video")}, {QStringLiteral("fileName"), QStringLiteral("v.mp4")},
                {QStringLiteral("fileSize"), 4096},             {QStringLiteral("videoUrl"), url},
                {QStringLiteral("videoCoverUrl"), cover}};
    }

    // A picture message from the friend to me at `url`, stored by the
    // service as it stores one sent from a device; its id and time.
    std::pair<QString, qint64> pictureFromFriend(const DemoChat& demo, const QString& url) {
        const QJsonObject image{{QStringLiteral("type"), 0},
                                {QStringLiteral("url"), url},
                                {QStringLiteral("width"), 64},
                                {QStringLiteral("height"), 64}};
        const Answer sent = control(QStringLiteral("/messages"),
                                    {{QStringLiteral("sender"), demo.friendId},
                                     {QStringLiteral("receiver"), demo.me},
                                     {QStringLiteral("elemType"), SDK_ELEM_TYPE_IMAGE},
                                     {QStringLiteral("element"),
                                      QJsonObject{{QStringLiteral("imageList"), QJsonArray{image}}}}});
        EXPECT_TRUE(sent.ok()) << sent.msg().toStdString();
        return {sent.object().value(QStringLiteral("msgID")).toString(),
                qint64(sent.object().value(QStringLiteral("timestamp")).toDouble())};
    }

    // A group of the friend's (on `other`) with me in it, its face at
    // `face`; with a message from him when `chatted`, so that my
    // conversation list has it.
    void friendsGroupWithMe(const QString& groupID, const QString& me, const QString& face = {}, bool chatted = true) {
        SdkCreateGroupInfo info;
        info.groupID = groupID;
        info.groupName = QStringLiteral("faces ") + groupID;
        info.faceUrl = face;
        ASSERT_EQ(run(other->sdk()->groups().createGroup(info, {{me, SDK_GROUP_MEMBER_ROLE_MEMBER}})).code, 0);
        if (!chatted) return;
        const auto created = run(other->sdk()->messages().createTextMessage(QStringLiteral("hello")));
        ASSERT_TRUE(created.hasData());
        ASSERT_EQ(run(other->sdk()->messages().sendMessage(*created.data, {}, groupID)).code, 0);
    }

    // The friend, owner of the group, sets its face.
    void setGroupFace(const QString& groupID, const QString& url) {
        SdkGroupInfoPatch patch;
        patch.groupID = groupID;
        patch.faceUrl = url;
        ASSERT_EQ(run(other->sdk()->groups().setGroupInfo(patch)).code, 0);
    }

    // The colour of the face another group's owner sets; its host answers at once.
    static inline const QColor kNewFaceColour = QColor(0x8b, 0x00, 0x8b);

    // The other group's owner sets its face at `url` (a face of
    // kNewFaceColour): it is asked of its host (`requests` counts what the
    // host was asked) within `askMs`, and the conversation list shows it
    // within `showMs` after. `busy` tells what else the client is at.
    void otherGroupsFaceComes(const QString& groupID, const QString& url, const std::function<int()>& requests,
                              int askMs, int showMs, const std::function<std::string()>& busy, const QString& shot) {
        QElapsedTimer since;
        since.start();
        ASSERT_NO_FATAL_FAILURE(setGroupFace(groupID, url));
        ASSERT_TRUE(waitUntil([&] { return requests() > 0; }, askMs))
            << "the new face was not asked for within " << askMs << " ms; " << busy();
        const qint64 askedAt = since.elapsed();
        EXPECT_TRUE(waitUntil([&] { return listedFaceColour(groupID) == kNewFaceColour; }, showMs))
            << "the list did not show the new face within " << showMs << " ms of asking for it (asked " << askedAt
            << " ms after it was set); " << busy();
        snapshot(shot);
    }

    // Whether the conversation list shows and has a row of the group.
    bool listsGroup(const QString& groupID) const {
        DesktopConversationPage* list = listPage();
        return list && list->isVisible() && list->model()->rowOf(QStringLiteral("group_") + groupID) >= 0;
    }

    // The colour in the middle of the face that the conversation list's row
    // of the group shows; none while the row is out of view.
    QColor listedFaceColour(const QString& groupID) const {
        DesktopConversationPage* list = listPage();
        const int row = list ? list->model()->rowOf(QStringLiteral("group_") + groupID) : -1;
        if (row < 0) return {};
        QWidget* viewport = list->listView()->viewport();
        const QRect avatar = list->rows()->avatarRect(list->listView()->visualRect(list->model()->index(row)));
        if (!viewport->rect().contains(avatar)) return {};
        const QImage shot = viewport->grab(avatar).toImage();
        return shot.isNull() ? QColor() : shot.pixelColor(shot.rect().center());
    }

    // The contacts tab, then its "群聊" entry: the groups page once it shows.
    DesktopGroupsPage* openGroupsPage() {
        DesktopContactsPage* contacts = openContactsTab();
        if (!contacts) return nullptr;
        int entry = -1;
        for (int row = 0; row < contacts->model()->rowCount() && entry < 0; ++row) {
            const ContactsListModel::Row* r = contacts->model()->rowAt(row);
            if (r && r->kind == ContactsListModel::Kind::entry && r->entry == ContactsEntry::groups) entry = row;
        }
        EXPECT_GE(entry, 0) << "no \"群聊\" entry in the contacts list";
        if (entry < 0) return nullptr;
        QListView* list = contacts->listView();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(contacts->model()->index(entry)).center());
        return qobject_cast<DesktopGroupsPage*>(awaitPage(QStringLiteral("/groups")));
    }

    // The groups page's row of the group, when it lists it.
    static QWidget* groupsPageRow(DesktopGroupsPage* page, const QString& groupID) {
        for (QWidget* row : page->findChildren<QWidget*>(QStringLiteral("groupRow")))
            if (row->property("groupID").toString() == groupID) return row;
        return nullptr;
    }

    // The status of the face the group's row on the groups page shows.
    static std::optional<CachedNetworkImage::Status> groupsPageFace(DesktopGroupsPage* page, const QString& groupID) {
        QWidget* row = groupsPageRow(page, groupID);
        auto* face = row ? row->findChild<CachedNetworkImage*>() : nullptr;
        if (!face) return std::nullopt;
        return face->status();
    }

    // A click on the tab column's `tab`; false when there is no tab column.
    bool clickTab(DesktopTabButton* (DesktopTabColumn::*tab)() const) {
        auto* tabs = client->engine()->window()->findChild<DesktopTabColumn*>();
        EXPECT_TRUE(tabs);
        if (!tabs) return false;
        QTest::mouseClick((tabs->*tab)(), Qt::LeftButton);
        return true;
    }

    // A click on the conversations tab: the conversation list once it shows.
    DesktopConversationPage* openConversationsTab() {
        if (!clickTab(&DesktopTabColumn::conversationTab)) return nullptr;
        DesktopConversationPage* list = nullptr;
        const bool shown = waitUntil([&] { return (list = listPage()) && list->isVisible(); }, kStepMs);
        EXPECT_TRUE(shown) << "the conversation list did not show";
        return shown ? list : nullptr;
    }

    // Leaves the chat for a group's and opens it again from the list: its
    // rows are built anew. `page`: the chat's page then.
    bool leaveAndReopen(const QString& chat, DesktopChatPage*& page) {
        const QString group = listedDemoGroup();
        if (group.isEmpty() || !openFromList(group)) return false;
        page = openFromList(chat);
        return page != nullptr;
    }

    // A key pressed on the main window, as the platform delivers it.
    void pressOnWindow(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(client->engine()->window()->windowHandle(), key, modifiers);
    }

    // The demo group's conversation once the conversation list holds it;
    // empty when it never comes within a step's time.
    QString listedDemoGroup() const {
        QString group;
        waitUntil([&] {
            for (const Conversation& c : client->container()->read(conversationProvider)->state().conversations)
                if (c.conversationID.startsWith(QStringLiteral("group_"))) group = c.conversationID;
            return !group.isEmpty();
        }, kStepMs);
        return group;
    }

    DesktopConversationPage* listPage() const {
        return client->engine()->window()->findChild<DesktopConversationPage*>();
    }

    // A click on the conversation's row; the chat page once it shows it with its input bar.
    DesktopChatPage* openFromList(const QString& conversationID) {
        DesktopConversationPage* list = nullptr;
        if (!waitUntil([&] { return (list = listPage()) && list->model()->rowOf(conversationID) >= 0; }, kStepMs))
            return nullptr;
        QListView* view = list->listView();
        const QModelIndex row = list->model()->index(list->model()->rowOf(conversationID));
        view->scrollTo(row);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(row).center());
        DesktopChatPage* page = nullptr;
        waitUntil([&] {
            page = client->engine()->window()->findChild<DesktopChatPage*>();
            return page && page->conversationID() == conversationID && page->inputBar() &&
                   page->inputBar()->isVisible();
        }, kStepMs);
        // The page's work queued for after its first frame runs before any
        // user could press a key.
        awaitQueuedCalls();
        return page;
    }

    // The class and name of the view that holds the main window's keyboard focus.
    std::string focusHolder() const {
        QWidget* focused = client->engine()->window()->focusWidget();
        return focused ? std::string(focused->metaObject()->className()) + " " + focused->objectName().toStdString()
                       : std::string("nothing");
    }

    // Whether the chat's input bar holds the keyboard focus, where keys typed land.
    static bool editorHasFocus(DesktopChatPage* page) {
        return page && page->inputBar() && page->window()->focusWidget() == page->inputBar()->editor();
    }

    // A click on the avatar beside the message `msgID`: the profile of
    // `userID` once the router shows it.
    DesktopUserDetailPage* openProfileFromAvatar(DesktopChatPage* page, const QString& msgID, const QString& userID) {
        MessageBubble* bubble = bubbleOf(page, msgID);
        if (!bubble || !bubble->avatar()) {
            ADD_FAILURE() << "no avatar beside " << msgID.toStdString();
            return nullptr;
        }
        clickThroughWindow(bubble->avatar());
        DesktopUserDetailPage* detail = nullptr;
        const bool shown = waitUntil([&] {
            detail = qobject_cast<DesktopUserDetailPage*>(client->page());
            return client->router()->currentPath() == QStringLiteral("/user_detail/") + userID && detail &&
                   detail->isVisible();
        }, kStepMs);
        EXPECT_TRUE(shown) << "no profile of " << userID.toStdString() << "; at " << client->location().toStdString();
        return shown ? detail : nullptr;
    }

    // The mouse pressed at the start of `view`'s text and dragged through the
    // native window to its middle; the text so selected.
    static QString dragOverTheFirstHalf(DocumentTextView* view) {
        QWidget* window = view->window();
        QWindow* native = window->windowHandle();
        const QPoint from = view->mapTo(window, QPoint(2, view->height() / 2));
        const QPoint to = view->mapTo(window, QPoint(view->width() / 2, view->height() / 2));
        QTest::mousePress(native, Qt::LeftButton, {}, from);
        QTest::mouseMove(native, (from + to) / 2);
        QTest::mouseMove(native, to);
        QTest::mouseRelease(native, Qt::LeftButton, {}, to);
        return view->selectedText();
    }

    // `text` typed on the keyboard and Enter pressed, wherever the client
    // left the focus; the chat's input bar should hold it.
    void typeAndSend(DesktopChatPage* page, const QString& text) {
        // Enter is not taken while the bar's previous send is still under
        // way, as a person sees it: the bar keeps the text.
        EXPECT_TRUE(waitUntil([&] { return !page->inputBar()->isSending(); }, kStepMs));
        EXPECT_TRUE(editorHasFocus(page)) << "typing \"" << text.toStdString() << "\" went to " << focusHolder();
        typeKeys(page, text);
        pressKey(page, Qt::Key_Return);
    }

    // The id of the newest message of the open chat with `text`, once the
    // chat holds it as sent under the server's id (a reply shows as sent
    // while it still has its temporary id).
    QString sentMessageWithText(const QString& conversationID, const QString& text) {
        QString id;
        waitUntil([&] {
            for (const ChatMessage& m : client->container()->read(chatProvider, conversationID)->state().messages)
                if (m.text() == text && m.status() == MessageStatus::sent && !isTempMessageId(m.msgId()))
                    id = m.msgId();
            return !id.isEmpty();
        }, kStepMs);
        EXPECT_FALSE(id.isEmpty()) << "no sent message \"" << text.toStdString() << "\"";
        return id;
    }

    // The bubble of the message's row in the chat's list, once the part of
    // it that the caller means to click (its content unless told) is built
    // and wholly in view (its middle, when it is taller than the view), where
    // a click reaches it: what the window finds under that part's middle is
    // the row itself, not a chip, the input bar or anything else over or
    // beside the list. A part need not lie within the content: the failure
    // mark stands at the foot of the row's line, beside the avatar, so below
    // a one-line bubble. A row out of view, or not built because it lies far
    // from the view (above a tall message), is brought in with the wheel, as
    // a user would.
    using BubblePart = QWidget* (MessageBubble::*)() const;
    MessageBubble* bubbleOf(DesktopChatPage* page, const QString& msgID,
                            BubblePart part = &MessageBubble::bubbleContent) {
        PositionedList* list = page->messageList()->list();
        QWidget* viewport = list->viewport();
        MessageBubble* bubble = nullptr;
        const auto placeOf = [&] {
            QWidget* shown = (bubble->*part)();
            return QRect(shown->mapTo(viewport, QPoint(0, 0)), shown->size());
        };
        const bool reachable = waitUntil([&] {
            QWidget* row = page->messageList()->messageRow(msgID);
            bubble = row ? row->findChild<MessageBubble*>() : nullptr;
            if (!row) {
                // Rows count from the newest, at the bottom: a higher row is
                // older, above the view.
                const int target = page->messageList()->rowOfMessage(msgID);
                const QList<PositionedList::RowPosition> shown = list->visibleRows();
                // Arrived while the person was scrolled away: it waits
                // behind the chip, which a person clicks to see it.
                QPushButton* chip = page->messageList()->bottomChip();
                if (target < 0 && page->messageList()->pendingNewMessageCount() > 0 && chip->isVisible()) {
                    clickOn(chip);
                    return false;
                }
                if (target >= 0 && !shown.isEmpty()) {
                    int newest = shown.first().row;
                    for (const PositionedList::RowPosition& p : shown) newest = std::min(newest, p.row);
                    wheelOver(viewport, target > newest ? 120 : -120);
                }
                return false;
            }
            if (!bubble || !(bubble->*part)() || !(bubble->*part)()->isVisible()) return false;
            // A part taller than the view is reached once its middle, where
            // a click lands, is in it.
            const QRect shown = placeOf();
            const bool fits = shown.height() <= viewport->height();
            if (fits ? viewport->rect().contains(shown) : viewport->rect().contains(shown.center())) {
                QWidget* window = viewport->window();
                QWidget* hit = window->childAt(viewport->mapTo(window, shown.center()));
                if (hit && (hit == bubble || bubble->isAncestorOf(hit))) return true;
            }
            wheelOver(viewport, shown.center().y() > viewport->rect().center().y() ? -120 : 120);
            return false;
        }, kStepMs);
        EXPECT_TRUE(reachable) << "no row in view for " << msgID.toStdString() << " (the chat lists "
                               << client->container()->read(chatProvider, page->conversationID())->state().messages.size()
                               << " messages, loaded "
                               << client->container()->read(chatProvider, page->conversationID())->state().hasLoaded
                               << ", held back " << page->messageList()->pendingNewMessageCount() << ", its row "
                               << page->messageList()->rowOfMessage(msgID) << ")";
        return reachable ? bubble : nullptr;
    }

    // The entries of the message menu now shown in the main window, by label.
    QStringList shownMenuEntries() const {
        QStringList shown;
        for (QWidget* e : client->engine()->window()->findChildren<QWidget*>(QStringLiteral("menuEntry")))
            if (e->isVisible()) shown << e->accessibleName();
        return shown;
    }

    // A right click on the message's bubble (through the native window, as
    // a right click arrives), then a click on the menu entry `label`.
    void pickFromMessageMenu(DesktopChatPage* page, const QString& msgID, const QString& label) {
        MessageBubble* bubble = bubbleOf(page, msgID);
        ASSERT_TRUE(bubble);
        QWidget* window = client->engine()->window();
        QWidget* content = bubble->bubbleContent();
        const QPoint at = content->mapTo(window, content->rect().center());
        QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
        QWidget* hit = window->childAt(at);
        QWidget* entry = nullptr;
        QStringList offered;
        ASSERT_TRUE(waitUntil([&] {
            offered.clear();
            for (QWidget* e : window->findChildren<QWidget*>(QStringLiteral("menuEntry"))) {
                if (!e->isVisible()) continue;
                offered << e->accessibleName();
                if (e->accessibleName() == label) entry = e;
            }
            return entry != nullptr;
        }, kStepMs)) << "no \"" << label.toStdString() << "\" in the menu: " << offered.join(u',').toStdString()
                     << "; the click met " << (hit ? hit->metaObject()->className() : "nothing") << " "
                     << (hit ? hit->objectName().toStdString() : std::string());
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    }

    // "引用" on the message with `quoted`, then `reply` typed and sent: the
    // other device receives the reply carrying the quote.
    void quoteAndReply(DesktopChatPage* page, const QString& quoted, const QString& reply, const Inbox& inbox) {
        const QString quotedID = sentMessageWithText(page->conversationID(), quoted);
        ASSERT_FALSE(quotedID.isEmpty());
        ASSERT_NO_FATAL_FAILURE(pickFromMessageMenu(page, quotedID, QStringLiteral("引用")));
        ASSERT_TRUE(waitUntil([&] { return page->quoteMessage() && page->quotePreview() && page->quotePreview()->isVisible(); }, kStepMs));
        EXPECT_EQ(page->quoteMessage()->msgId(), quotedID);
        typeAndSend(page, reply);
        const SdkMessage* received = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (received = inbox.withText(reply)) != nullptr; }, kStepMs));
        const std::optional<QuoteMessage> quote = QuoteMessage::fromCloudCustomData(received->cloudCustomData);
        ASSERT_TRUE(quote) << received->cloudCustomData.toStdString();
        EXPECT_EQ(quote->messageID, quotedID);
        EXPECT_EQ(quote->text, quoted);
        EXPECT_FALSE(page->quoteMessage());
    }

    // "多选" on the message with `first`, the row of `second` ticked,
    // "合并转发", "群聊" → `groupConversationID` ticked, "确定", "发送": the
    // toast counts the one target, and the group receives the merged record.
    void forwardMergedToGroup(DesktopChatPage* page, const QString& first, const QString& second,
                              const QString& groupConversationID, const Inbox& inbox) {
        const QString firstID = sentMessageWithText(page->conversationID(), first);
        const QString secondID = sentMessageWithText(page->conversationID(), second);
        ASSERT_FALSE(firstID.isEmpty());
        ASSERT_FALSE(secondID.isEmpty());
        forwardMergedIdsToGroup(page, firstID, secondID, groupConversationID, inbox);
    }

    // The same for the messages of two ids.
    void forwardMergedIdsToGroup(DesktopChatPage* page, const QString& firstID, const QString& secondID,
                                 const QString& groupConversationID, const Inbox& inbox) {
        ASSERT_NO_FATAL_FAILURE(pickFromMessageMenu(page, firstID, QStringLiteral("多选")));
        ASSERT_TRUE(waitUntil([&] { return page->isSelectionMode() && page->selectionToolbar() &&
                                           page->selectionToolbar()->isVisible(); }, kStepMs));
        MessageBubble* bubble = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (bubble = bubbleOf(page, secondID)) && bubble->selectionCircle() &&
                                           bubble->selectionCircle()->isVisible(); }, kStepMs));
        QTest::mouseClick(bubble->selectionCircle(), Qt::LeftButton, {}, bubble->selectionCircle()->rect().center());
        ASSERT_TRUE(waitUntil([&] { return page->selectedMessageIds() == QStringList{firstID, secondID}; }, kStepMs))
            << page->selectedMessageIds().join(u',').toStdString();
        snapshot(QStringLiteral("chat-actions-selection"));
        const int before = int(inbox.received.size());
        const int mark = toasts->shown().size();
        QWidget* merged = static_cast<SelectionToolbar*>(page->selectionToolbar())->action(QStringLiteral("合并转发"));
        ASSERT_TRUE(merged);
        QTest::mouseClick(merged, Qt::LeftButton, {}, merged->rect().center());
        ASSERT_NO_FATAL_FAILURE(sendToGroupFromDestinationPage(groupConversationID));
        ASSERT_TRUE(awaitToast(QStringLiteral("合并转发完成 (1/1)"), mark));
        EXPECT_FALSE(page->isSelectionMode());
        ASSERT_TRUE(waitUntil([&] {
            for (int i = before; i < inbox.received.size(); ++i)
                if (inbox.received[i].elemType == SDK_ELEM_TYPE_MERGER &&
                    QStringLiteral("group_") + inbox.received[i].groupID == groupConversationID)
                    return true;
            return false;
        }, kStepMs));
    }

    // On the forward's destination page: "群聊", `groupConversationID`
    // ticked, "确定", then "发送".
    void sendToGroupFromDestinationPage(const QString& groupConversationID) {
        QWidget* window = client->engine()->window();
        ForwardDestinationPage* destination = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (destination = window->findChild<ForwardDestinationPage*>()) &&
                                           destination->isVisible(); }, kStepMs));
        QTest::mouseClick(destination->groupsRow(), Qt::LeftButton, {}, destination->groupsRow()->rect().center());
        const QString groupID = groupConversationID.mid(QStringLiteral("group_").size());
        GroupsSelectionPage* groups = nullptr;
        QWidget* row = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            groups = window->findChild<GroupsSelectionPage*>();
            return groups && groups->isVisible() && (row = groups->rowOf(groupID)) && row->isVisible();
        }, kStepMs));
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        ASSERT_TRUE(waitUntil([&] { return groups->selectedIds() == QStringList{groupID}; }, kStepMs));
        clickOn(groups->confirmButton());
        ASSERT_TRUE(waitUntil([&] {
            return destination->selectedConversationIds() == QStringList{groupConversationID} &&
                   destination->sendButton()->isVisible();
        }, kStepMs));
        snapshot(QStringLiteral("chat-actions-forward-destination"));
        clickOn(destination->sendButton());
    }

    // `text` sent, then "撤回" on it: the toast, the row shown revoked, and
    // the other device told of the revoke.
    void sendAndRevoke(DesktopChatPage* page, const QString& text, const Inbox& inbox) {
        typeAndSend(page, text);
        ASSERT_TRUE(waitUntil([&] { return inbox.withText(text) != nullptr; }, kStepMs));
        const QString id = sentMessageWithText(page->conversationID(), text);
        ASSERT_FALSE(id.isEmpty());
        EXPECT_EQ(inbox.withText(text)->msgID, id);
        const int mark = toasts->shown().size();
        ASSERT_NO_FATAL_FAILURE(pickFromMessageMenu(page, id, QStringLiteral("撤回")));
        ASSERT_TRUE(awaitToast(QStringLiteral("消息已撤回"), mark));
        ASSERT_TRUE(waitUntil([&] { return inbox.revoked.contains(id); }, kStepMs));
        ASSERT_TRUE(waitUntil([&] {
            for (const ChatMessage& m : client->container()->read(chatProvider, page->conversationID())->state().messages)
                if (m.msgId() == id) return MessageStatus::isRevoked(m.status());
            return false;
        }, kStepMs));
    }

    // The header's more button: the contact sidebar of the one-to-one chat, once it shows its cards.
    ChatContactSidebar* openContactSidebar(DesktopChatPage* page) {
        if (!page->isSidebarOpen()) clickOn(page->moreButton());
        ChatContactSidebar* sidebar = nullptr;
        const bool shown = waitUntil([&] {
            sidebar = page->findChild<ChatContactSidebar*>();
            return sidebar && sidebar->isVisible() && sidebar->findChild<QWidget*>(QStringLiteral("sidebarActionCard"));
        }, kStepMs);
        EXPECT_TRUE(shown) << "the contact sidebar did not show";
        return shown ? sidebar : nullptr;
    }

    // The sidebar's remark row, `remark` typed over the old one, Enter: the
    // toast, and the chat's title shows the new remark.
    void remarkFromSidebar(DesktopChatPage* page, const QString& remark) {
        ChatContactSidebar* sidebar = openContactSidebar(page);
        ASSERT_TRUE(sidebar);
        auto* row = sidebar->findChild<QPushButton*>(QStringLiteral("sidebarRemarkRow"));
        ASSERT_TRUE(row);
        clickOn(row);
        ASSERT_TRUE(waitUntil([&] { return sidebar->remarkEdit() && sidebar->remarkEdit()->isVisible(); }, kStepMs));
        EXPECT_EQ(page->window()->focusWidget(), sidebar->remarkEdit()) << "the remark field opened without the focus: " << focusHolder();
        pressKey(page, Qt::Key_A, Qt::ControlModifier);
        typeKeys(page, remark);
        snapshot(QStringLiteral("chat-actions-remark-editing"));
        const int mark = toasts->shown().size();
        pressKey(page, Qt::Key_Return);
        ASSERT_TRUE(awaitToast(QStringLiteral("备注修改成功"), mark));
        ASSERT_TRUE(waitUntil([&] { return page->titleLabel()->text() == remark; }, kStepMs))
            << page->titleLabel()->text().toStdString();
    }

    // The sidebar's "置顶聊天" switch: the conversation is pinned in the list.
    void pinFromSidebar(DesktopChatPage* page) {
        ChatContactSidebar* sidebar = openContactSidebar(page);
        ASSERT_TRUE(sidebar);
        ToggleSwitch* pin = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (pin = sidebar->findChild<ToggleSwitch*>(QStringLiteral("sidebarPin"))) &&
                                           pin->isVisible(); }, kStepMs));
        ASSERT_FALSE(pin->isChecked());
        clickOn(pin);
        ConversationNotifier* conversations = client->container()->read(conversationProvider);
        ASSERT_TRUE(waitUntil([&] {
            const auto c = conversations->findById(page->conversationID());
            return c && c->isPinned;
        }, kStepMs));
        const Conversation* top = listPage()->model()->conversationAt(0);
        ASSERT_TRUE(top);
        EXPECT_EQ(top->conversationID, page->conversationID());
        EXPECT_TRUE(waitUntil([&] { return pin->isChecked(); }, kStepMs));
    }

    // A click on the contacts tab; its page once it shows its list (null when it does not).
    DesktopContactsPage* openContactsTab() {
        if (!clickTab(&DesktopTabColumn::contactsTab)) return nullptr;
        DesktopContactsPage* contacts = nullptr;
        const bool shown = waitUntil([&] {
            contacts = client->engine()->window()->findChild<DesktopContactsPage*>();
            return contacts && contacts->isVisible() && contacts->bodyState() != QStringLiteral("loading");
        }, kStepMs);
        EXPECT_TRUE(shown) << "the contacts page did not show its list";
        return shown ? contacts : nullptr;
    }

    // The conversation list's "+", then `label` in its menu, with the mouse.
    void chooseFromAddMenu(DesktopConversationPage* list, const QString& label) {
        clickOn(list->addButton());
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, kStepMs));
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == label) chosen = action;
        ASSERT_TRUE(chosen) << "no \"" << label.toStdString() << "\" in the \"+\" menu";
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
    }

    // The contact sidebar's "查看聊天记录": the chat's history dialog once it shows.
    DesktopChatHistoryPage* openChatHistoryFromSidebar(DesktopChatPage* page) {
        ChatContactSidebar* sidebar = openContactSidebar(page);
        if (!sidebar) return nullptr;
        QPushButton* historyRow = nullptr;
        if (!waitUntil([&] {
                return (historyRow = sidebar->findChild<QPushButton*>(QStringLiteral("sidebarChatHistory"))) &&
                       historyRow->isVisible();
            }, kStepMs)) {
            ADD_FAILURE() << "no chat history row in the sidebar";
            return nullptr;
        }
        clickOn(historyRow);
        DesktopChatHistoryPage* dialog = nullptr;
        const bool shown = waitUntil([&] {
            dialog = WindowCard::openIn<DesktopChatHistoryPage>(client->engine()->window());
            return dialog && dialog->isVisible();
        }, kStepMs);
        EXPECT_TRUE(shown) << "the chat history did not show";
        return shown ? dialog : nullptr;
    }

    // On the add-friend page: `phone` typed into its search field, Enter,
    // "添加" on the row of `userID`: the add-friend form once it shows.
    AddFriendDialog* addFriendFormFor(DesktopAddFriendPage* addPage, const QString& phone, const QString& userID) {
        typeInto(fieldWithHint(addPage, QStringLiteral("输入手机号或用户名搜索")), phone);
        pressKey(addPage, Qt::Key_Return);
        QPushButton* add = nullptr;
        if (!waitUntil([&] { return (add = addPage->addButtonFor(userID)) && add->isVisible(); }, kStepMs)) {
            ADD_FAILURE() << "no \"添加\" for " << phone.toStdString();
            return nullptr;
        }
        clickOn(add);
        AddFriendDialog* form = nullptr;
        const bool shown =
            waitUntil([&] { return (form = AddFriendDialog::openDialog(addPage)) && form->isVisible(); }, kStepMs);
        EXPECT_TRUE(shown) << "the add-friend form did not show";
        return shown ? form : nullptr;
    }

    // The conversation list's "+" → "发起群聊", the friends `userIDs` ticked
    // with the mouse, "添加": `chat` is the new group's chat page once it shows.
    void createGroupFromList(const QStringList& userIDs, const QString& shot, DesktopChatPage*& chat) {
        QWidget* window = client->engine()->window();
        DesktopConversationPage* list = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (list = listPage()) && list->isVisible(); }, kStepMs));
        const QString before = [&] {
            auto* open = window->findChild<DesktopChatPage*>();
            return open ? open->conversationID() : QString();
        }();
        ASSERT_NO_FATAL_FAILURE(chooseFromAddMenu(list, QStringLiteral("发起群聊")));

        SelectMembersPage* picker = nullptr;
        const auto rowOf = [&](const QString& userID) {
            for (int row = 0; row < picker->model()->rowCount(); ++row)
                if (const auto c = picker->model()->friendAt(row); c && c->userID == userID) return row;
            return -1;
        };
        ASSERT_TRUE(waitUntil(
            [&] {
                picker = window->findChild<SelectMembersPage*>();
                if (!picker || !picker->isVisible()) return false;
                for (const QString& id : userIDs)
                    if (rowOf(id) < 0) return false;
                return true;
            },
            kStepMs));
        for (const QString& id : userIDs) {
            QListView* view = picker->listView();
            const QModelIndex index = picker->model()->index(rowOf(id));
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        }
        ASSERT_TRUE(waitUntil([&] { return picker->addButton()->isEnabled(); }, kStepMs));
        EXPECT_EQ(picker->addButton()->text(), QStringLiteral("添加(%1)").arg(userIDs.size()));
        snapshot(shot);
        clickOn(picker->addButton());
        ASSERT_TRUE(waitUntil(
            [&] {
                chat = window->findChild<DesktopChatPage*>();
                return chat && chat->isVisible() && chat->conversationID().startsWith(QStringLiteral("group_")) &&
                       chat->conversationID() != before;
            },
            kStepMs));
    }

    // The shell's more menu → "设置"; the settings page once its window shows it.
    DesktopSettingsPage* openSettingsFromMoreMenu() {
        auto* tabs = shell() ? shell()->findChild<DesktopTabColumn*>() : nullptr;
        if (!tabs) {
            ADD_FAILURE() << "no tab column";
            return nullptr;
        }
        clickOn(tabs->moreButton());
        QMenu* menu = nullptr;
        if (!waitUntil([&] { return (menu = tabs->findChild<QMenu*>(QStringLiteral("desktopMoreMenu"))) && menu->isVisible(); },
                       kStepMs)) {
            ADD_FAILURE() << "the more menu did not open";
            return nullptr;
        }
        QWidget* item = static_cast<QWidgetAction*>(menu->actions().value(0))->defaultWidget();
        QTest::mouseClick(item, Qt::LeftButton, Qt::NoModifier, item->rect().center());
        DesktopSettingsPage* page = nullptr;
        const bool shown = waitUntil(
            [&] {
                Engine* engine = secondaryWindow(WindowType::settings);
                page = engine && engine->isVisible() ? engine->window()->findChild<DesktopSettingsPage*>() : nullptr;
                return page && page->isVisible();
            },
            kStepMs);
        EXPECT_TRUE(shown) << "the settings window did not show its page";
        return shown ? page : nullptr;
    }

    // Clicks the settings page's menu row and answers the pane of `T` it shows.
    template <typename T>
    T* selectPane(DesktopSettingsPage* page, DesktopSettingsPage::MenuItemType row) {
        clickOn(page->menuRow(row));
        T* pane = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (pane = page->currentPane()->findChild<T*>()) && pane->isVisible(); },
                              kStepMs));
        return pane;
    }

    // Signs in as the first demo account from the welcome page (with its
    // seeded password unless another is given) and waits for the shell.
    void signInAsFirstDemoAccount(const QString& password = QString::fromLatin1(kDemoPassword)) {
        QWidget* page = awaitPage(QStringLiteral("/welcome"));
        ASSERT_TRUE(page);
        clickOn(buttonWithText(page, QStringLiteral("手机号/账号登录")));
        page = awaitPage(QStringLiteral("/login"));
        ASSERT_TRUE(page);
        typeInto(fieldWithHint(page, QStringLiteral("Velora号 / 手机号")), QStringLiteral("velora01"));
        typeInto(fieldWithHint(page, QStringLiteral("请输入密码")), password);
        clickOn(buttonNamed(page, QStringLiteral("agreementTickBox")));
        const int mark = toasts->shown().size();
        clickOn(buttonWithText(page, QStringLiteral("登  录")));
        ASSERT_TRUE(awaitToast(QStringLiteral("登录成功"), mark));
        ASSERT_NO_FATAL_FAILURE(expectShell());
    }

    // The first demo account signed in with the preview window's channels as
    // the host installs them, and the second on its own device: where the
    // friend sends media to the chat with me.
    DemoChat signInBesideTheFriendsDevice() {
        const DemoChat d = demoChat();
        UserStorage::instance().setHasPromptedNotificationPermission();
        MainAppWindow::installSecondaryWindowChannels();
        signInAsFirstDemoAccount();
        if (!HasFatalFailure()) secondDemoAccountOnOtherDevice(d.friendId);
        return d;
    }

    // Ends the client and starts it again on the same data, as a person who
    // quit and came back; signs in again when it lands on the welcome page.
    // `whileClosed` runs between the two, as what others do meanwhile; the
    // chat session's link ends before it, as it does with the program, so
    // that the client hears nothing of it.
    void restartClient(const std::function<void()>& whileClosed = {}) {
        toasts.reset();
        client.reset();
        if (whileClosed) {
            run(ChatSdk::instance().base().logout());
            whileClosed();
        }
        client = std::make_unique<InProcessClient>();
        toasts = std::make_unique<ToastLog>(*client);
        ASSERT_TRUE(client->start());
        ASSERT_TRUE(waitUntil([&] {
            return client->shows(QStringLiteral("/conversation")) || client->shows(QStringLiteral("/welcome"));
        }, kStepMs));
        if (client->shows(QStringLiteral("/welcome"))) {
            ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
        }
    }

    // With VELORA_E2E_SCREENSHOTS set to a folder, the window (the main
    // window unless another is given) as it is now is saved there as <name>.png.
    void snapshot(const QString& name, QWidget* window = nullptr) const {
        const QString folder = qEnvironmentVariable("VELORA_E2E_SCREENSHOTS");
        if (folder.isEmpty() || !QDir().mkpath(folder)) return;
        if (!window) window = client->engine()->window();
        window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    std::unique_ptr<InProcessClient> client;
    std::unique_ptr<ToastLog> toasts;
    std::unique_ptr<OtherDevice> other;
};

// The picture view of the bubble's content of kind `View` (an image
// message, a video message's cover).
template <typename View>
CachedNetworkImage* pictureOf(MessageBubble* bubble) {
    auto* view = bubble ? bubble->findChild<View*>() : nullptr;
    return view ? view->template findChild<CachedNetworkImage*>() : nullptr;
}

// The client with its notifications and dock badge recorded in place of the
// machine's notification service and dock (the desktop's other ports stay).
class RecordedNotificationsE2ETest : public ClientE2ETest {
protected:
    void SetUp() override {
        // In place before the client starts, as the desktop's service is:
        // the client's start-up hands it the click handler.
        NotificationPorts ports = NotificationPorts::desktop();
        ports.notifications = notifications;
        ports.badge = badge;
        NotificationUtil::setPorts(std::move(ports));
        ClientE2ETest::SetUp();
    }
    void TearDown() override {
        ClientE2ETest::TearDown();
        NotificationUtil::resetForTest();
    }

    std::shared_ptr<FakeNotifications> notifications = std::make_shared<FakeNotifications>();
    std::shared_ptr<FakeBadge> badge = std::make_shared<FakeBadge>();
};

}  // namespace velora::test
