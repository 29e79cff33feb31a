// The media-preview window end to end: a friend sends two images and a video,
// the newest is opened alone, the older ones come through the main window,
// an image is copied through the window's clipboard channel, Escape hides the
// window and a new preview opens again; pictures that arrive into the open
// chat are all in the preview a click on an earlier one opens.
#include "e2e_fixture.h"
#include "test_images.h"

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "features/chat/presentation/utils/media_preview_helper.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/image_message.h"
#include "host/main_app_window.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QMenu>
#include <QTest>

namespace velora::test {
namespace {

class MediaPreviewE2E : public ClientE2ETest {
protected:
    // The friend sends `bytes` as an image or video; the message as stored.
    std::optional<ChatMessage> send(int elemType, const QByteArray& bytes, const QString& mediaType) {
        const Answer sent = control(QStringLiteral("/messages"),
                                    {{QStringLiteral("sender"), friendId},
                                     {QStringLiteral("receiver"), me},
                                     {QStringLiteral("elemType"), elemType},
                                     {QStringLiteral("element"), QJsonObject()},
                                     {QStringLiteral("media"), QString::fromLatin1(bytes.toBase64())},
                                     {QStringLiteral("mediaType"), mediaType}});
        EXPECT_TRUE(sent.ok()) << sent.msg().toStdString();
        if (!sent.ok()) return std::nullopt;
        // As the receiver sees it: the chat with the friend, not the sender's own.
        SdkMessage stored = SdkMessage::fromJson(sent.object());
        stored.userID = friendId;
        stored.isSelf = false;
        return ChatMessage::fromSdkMessage(stored);
    }

    void openAlone(const ChatMessage& message) {
        MediaPreviewHelper::openPreview(QPointer<QWidget>(client->page()), true, message,
                                        [message] { return QList<ChatMessage>{message}; },
                                        QPointer<ProviderContainer>(client->container()), false);
    }

    static Engine* previewEngine() { return secondaryWindow(WindowType::mediaPreview); }

    static DesktopMediaPreviewPage* pageOf(Engine* engine) {
        return engine && engine->window() ? engine->window()->findChild<DesktopMediaPreviewPage*>() : nullptr;
    }

    static QString shownId(const DesktopMediaPreviewPage* page) {
        const auto item = page->model().currentItem();
        return item ? item->value("msgId").toString() : QString();
    }

    QString me;
    QString friendId;
};

TEST_F(MediaPreviewE2E, e2eOpenNewestStepBackThroughOlderMediaCopyAndClose) {
    me = imUserOf(QStringLiteral("13800000001"));
    friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    // The host's clipboard channel on every secondary window, as the host program installs it.
    MainAppWindow::installSecondaryWindowChannels();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- Two images and a video from the friend, the newest an image.
    const std::optional<ChatMessage> first = send(SDK_ELEM_TYPE_IMAGE, pngBytes(Qt::red, {64, 48}), QStringLiteral("image/png"));
    const std::optional<ChatMessage> clip =
        send(SDK_ELEM_TYPE_VIDEO, QByteArray("not a real video"), QStringLiteral("video/mp4"));
    const std::optional<ChatMessage> newest = send(SDK_ELEM_TYPE_IMAGE, pngBytes(Qt::blue, {64, 48}), QStringLiteral("image/png"));
    ASSERT_TRUE(first && clip && newest);
    ASSERT_FALSE(newest->imageUrl().value_or(QString()).isEmpty());

    // ---- The newest opened alone.
    openAlone(*newest);
    DesktopMediaPreviewPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = pageOf(previewEngine())) && page->isVisible(); }, kStepMs));
    Engine* window = previewEngine();
    EXPECT_EQ(page->model().items().size(), 1);
    EXPECT_EQ(shownId(page), newest->msgId());

    // ---- Left at the only item: the main window sends the older media; Left steps back through them.
    QTest::keyClick(page->window()->windowHandle(), Qt::Key_Left);
    ASSERT_TRUE(waitUntil([&] { return page->model().items().size() == 3; }, kStepMs))
        << page->model().items().size();
    EXPECT_EQ(shownId(page), newest->msgId());
    QTest::keyClick(page->window()->windowHandle(), Qt::Key_Left);
    EXPECT_EQ(shownId(page), clip->msgId());
    EXPECT_TRUE(page->videoView());
    QTest::keyClick(page->window()->windowHandle(), Qt::Key_Left);
    EXPECT_EQ(shownId(page), first->msgId());
    int mark = toasts->shown().size();
    QTest::keyClick(page->window()->windowHandle(), Qt::Key_Left);
    ASSERT_TRUE(awaitToast(QStringLiteral("没有更多了"), mark));

    // ---- Right to the newest, then once more: it is the last.
    QTest::keyClick(page->window()->windowHandle(), Qt::Key_Right);
    QTest::keyClick(page->window()->windowHandle(), Qt::Key_Right);
    EXPECT_EQ(shownId(page), newest->msgId());
    mark = toasts->shown().size();
    QTest::keyClick(page->window()->windowHandle(), Qt::Key_Right);
    ASSERT_TRUE(awaitToast(QStringLiteral("已经是最后一个了"), mark));

    // ---- Right click, "复制图片": the clipboard holds the image.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(page->zoomView(), Qt::RightButton, {}, page->zoomView()->rect().center());
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = page->contextMenu()); }, kStepMs));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("复制图片"));
    mark = toasts->shown().size();
    menu->actions().at(0)->trigger();
    menu->close();
    ASSERT_TRUE(awaitToast(QStringLiteral("已复制图片"), mark));
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), QSize(64, 48));
    EXPECT_EQ(copied.pixelColor(10, 10), QColor(Qt::blue));

    // ---- Escape: the window hides and the main window hears "windowClosed".
    ASSERT_TRUE(DesktopWindowManager::instance().isOpen(WindowType::mediaPreview));
    QTest::keyClick(page->window()->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !DesktopWindowManager::instance().isOpen(WindowType::mediaPreview); }, kStepMs));
    EXPECT_FALSE(window->isVisible());

    // ---- Opened again: a preview of the one image, on screen with its own page.
    openAlone(*first);
    ASSERT_TRUE(waitUntil([&] { return (page = pageOf(previewEngine())) && page->isVisible(); }, kStepMs));
    EXPECT_EQ(page->model().items().size(), 1);
    EXPECT_EQ(shownId(page), first->msgId());

    // ---- Opened once more while it shows: the same window takes the new list.
    Engine* reopened = previewEngine();
    openAlone(*newest);
    ASSERT_TRUE(waitUntil([&] { return shownId(page) == newest->msgId(); }, kStepMs));
    EXPECT_EQ(previewEngine(), reopened);
    EXPECT_EQ(pageOf(reopened), page);
}

// Pictures P2, P3 and P4 arrive into the open chat one after another, each on
// screen before the next: a click on P2 opens the preview with all of them,
// and → steps to P3 and P4 before the last is said to be the last.
TEST_F(MediaPreviewE2E, e2eAPictureOpensThePreviewWithThePicturesThatArrivedAfterIt) {
    const DemoChat demo = demoChat();
    me = demo.me;
    friendId = demo.friendId;
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    const std::optional<ChatMessage> p1 = send(SDK_ELEM_TYPE_IMAGE, pngBytes(Qt::red, {64, 48}), QStringLiteral("image/png"));
    ASSERT_TRUE(p1);
    DesktopChatPage* chat = openFromList(demo.chat);
    ASSERT_TRUE(chat);
    ASSERT_TRUE(bubbleOf(chat, p1->msgId()));

    QStringList arrived;
    for (const QColor& colour : {QColor(Qt::green), QColor(Qt::blue), QColor(Qt::yellow)}) {
        const std::optional<ChatMessage> picture =
            send(SDK_ELEM_TYPE_IMAGE, pngBytes(colour, {64, 48}), QStringLiteral("image/png"));
        ASSERT_TRUE(picture);
        ASSERT_TRUE(bubbleOf(chat, picture->msgId())) << picture->msgId().toStdString();
        arrived << picture->msgId();
    }

    // ---- A click on P2's picture.
    MessageBubble* bubble = bubbleOf(chat, arrived.at(0));
    ASSERT_TRUE(bubble);
    auto* picture = bubble->findChild<ImageMessage*>();
    ASSERT_TRUE(picture);
    ASSERT_TRUE(waitUntil([&] { return picture->shows() == ImageMessage::Shows::Picture; }, kStepMs));
    clickThroughWindow(picture);
    DesktopMediaPreviewPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = pageOf(previewEngine())) && page->isVisible(); }, kStepMs));
    ASSERT_EQ(shownId(page).toStdString(), arrived.at(0).toStdString());
    QStringList listed;
    for (const QVariant& item : page->model().items()) listed << item.toMap().value("msgId").toString();
    EXPECT_EQ(listed.join(u' ').toStdString(), (QStringList({p1->msgId()}) + arrived).join(u' ').toStdString());

    // ---- → to P3 and P4, then the last is the last.
    const int mark = toasts->shown().size();
    pressKey(page, Qt::Key_Right);
    EXPECT_EQ(shownId(page).toStdString(), arrived.at(1).toStdString());
    pressKey(page, Qt::Key_Right);
    EXPECT_EQ(shownId(page).toStdString(), arrived.at(2).toStdString());
    EXPECT_EQ(toasts->indexOf(QStringLiteral("已经是最后一个了"), mark), -1) << "said to be the last too early";
    pressKey(page, Qt::Key_Right);
    ASSERT_TRUE(awaitToast(QStringLiteral("已经是最后一个了"), mark));
    EXPECT_EQ(shownId(page).toStdString(), arrived.at(2).toStdString());
}

}  // namespace
}  // namespace velora::test
