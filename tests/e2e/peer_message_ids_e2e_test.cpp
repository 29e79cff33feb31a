// Message ids that peers chose, end to end: a peer may send under any id the
// service takes, also ids that look like the client's own names. A run of the
// friend's texts under ids of the client's temporary form leaves the history
// behind it reachable with the wheel; a group member's images sent under ids
// that look like the names of another member's rich-text pictures leave that
// rich text's pictures its own; and a rich text its sender changes to
// another picture under the same id shows, previews and copies the new one.
#include "e2e_fixture.h"
#include "test_images.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/pages/media_preview/desktop_media_preview_page.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "features/chat/presentation/widgets/preview_views/image_preview_widget.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/image_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"
#include "host/main_app_window.h"
#include "shared/media/media_storage_service.h"
#include "shared/services/desktop_window_manager.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>

#include <sys/stat.h>

namespace velora::test {
namespace {

class PeerMessageIdsE2E : public ClientE2ETest {
protected:
    // A message from `sender` stored by the service under `msgID` (none: the
    // service's own), through the control API; the stored message as the
    // sender sees it.
    QJsonObject inject(const QString& msgID, const QString& sender, const QString& receiver, const QString& groupID,
                       int elemType, const QJsonObject& element, const QByteArray& png = {}) {
        QJsonObject body{{QStringLiteral("sender"), sender},
                         {QStringLiteral("elemType"), elemType},
                         {QStringLiteral("element"), element}};
        if (!msgID.isEmpty()) body.insert(QStringLiteral("msgID"), msgID);
        if (!receiver.isEmpty()) body.insert(QStringLiteral("receiver"), receiver);
        if (!groupID.isEmpty()) body.insert(QStringLiteral("groupID"), groupID);
        if (!png.isEmpty()) {
            body.insert(QStringLiteral("media"), QString::fromLatin1(png.toBase64()));
            body.insert(QStringLiteral("mediaType"), QStringLiteral("image/png"));
        }
        const Answer sent = control(QStringLiteral("/messages"), body);
        EXPECT_TRUE(sent.ok()) << sent.msg().toStdString();
        return sent.object();
    }

    // The address the service stored an image message's picture under.
    static QString imageUrlOf(const QJsonObject& sent) {
        return sent.value(QStringLiteral("imageElem"))
            .toObject()
            .value(QStringLiteral("imageList"))
            .toArray()
            .at(0)
            .toObject()
            .value(QStringLiteral("url"))
            .toString();
    }

    // The custom element of a rich text: "look", then a 64 × 64 picture at `url`.
    static QJsonObject richTextWith(const QString& url) {
        const QJsonObject payload{
            {QStringLiteral("type"), QStringLiteral("richText")},
            {QStringLiteral("pieces"),
             QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QStringLiteral("look")}},
                        QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                    {QStringLiteral("imageUrl"), url},
                                    {QStringLiteral("imageWidth"), 64},
                                    {QStringLiteral("imageHeight"), 64}}}}};
        return {{QStringLiteral("data"), QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
                {QStringLiteral("desc"), QStringLiteral("[混合消息]")},
                {QStringLiteral("extension"), QString()}};
    }

    // The texts the open chat's list holds (its model).
    static QSet<QString> listedTexts(DesktopChatPage* page) {
        QSet<QString> texts;
        MessageListModel* model = page->messageList()->model();
        for (int row = 0; row < model->messageCount(); ++row) texts.insert(model->messageAt(row).text().value_or(QString()));
        return texts;
    }

    // Pixels of `widget` as drawn now that are mostly red, and mostly blue.
    static std::pair<int, int> redAndBlue(QWidget* widget) {
        const QImage drawn = widget->grab().toImage();
        int red = 0;
        int blue = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor c = drawn.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++red;
                if (c.blue() > 200 && c.red() < 60 && c.green() < 60) ++blue;
            }
        return {red, blue};
    }
};

TEST_F(PeerMessageIdsE2E, e2eAPeersRunUnderTemporaryLookingIdsLeavesTheOlderHistoryReachableWithTheWheel) {
    const DemoChat demo = demoChat();
    ASSERT_FALSE(demo.me.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();

    // ---- Thirty older texts under the service's ids, then twenty-five (more
    //      than the first page) under ids of the client's temporary form.
    QStringList older;
    for (int i = 0; i < 30; ++i) {
        older << QStringLiteral("older %1").arg(i);
        inject({}, demo.friendId, demo.me, {}, SDK_ELEM_TYPE_TEXT, {{QStringLiteral("text"), older.last()}});
    }
    QStringList lookAlike;
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    for (int i = 0; i < 25; ++i) {
        lookAlike << QStringLiteral("run %1").arg(i);
        const QString id = (i % 2 ? QStringLiteral("temp_") : QStringLiteral("temp_img_")) + stamp + QLatin1Char('_') +
                           QString::number(i);
        inject(id, demo.friendId, demo.me, {}, SDK_ELEM_TYPE_TEXT, {{QStringLiteral("text"), lookAlike.last()}});
    }
    ASSERT_FALSE(HasFailure());

    // ---- The chat opens at the run.
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(waitUntil([&] { return listedTexts(page).contains(lookAlike.last()); }, kStepMs));
    snapshot(QStringLiteral("peer-ids-1-run"));

    // ---- The wheel turned towards the older messages brings every one of
    //      them, with nothing left out between the run and them.
    QWidget* viewport = page->messageList()->list()->viewport();
    const auto listsAll = [&] {
        const QSet<QString> listed = listedTexts(page);
        return std::all_of(older.cbegin(), older.cend(), [&](const QString& t) { return listed.contains(t); }) &&
               std::all_of(lookAlike.cbegin(), lookAlike.cend(), [&](const QString& t) { return listed.contains(t); });
    };
    const bool reached = waitUntil([&] {
        if (listsAll()) return true;
        wheelOver(viewport, 120);
        return false;
    }, 3 * kStepMs);
    const ChatState state = client->container()->read(chatProvider, demo.chat)->state();
    ASSERT_TRUE(reached) << "listed " << listedTexts(page).size() << " texts; more to load: " << state.hasMore;
    snapshot(QStringLiteral("peer-ids-2-older"));
    // The run shows as the friend's, not as this device's unsent messages.
    for (const ChatMessage& m : state.messages)
        if (lookAlike.contains(m.text().value_or(QString()))) {
            EXPECT_FALSE(m.isSelf()) << m.msgId().toStdString();
            EXPECT_FALSE(isTempMessageId(m.msgId())) << m.msgId().toStdString();
        }
}

TEST_F(PeerMessageIdsE2E, e2eARichTextKeepsItsPicturesWhenAnotherMemberSendsImagesUnderLookAlikeIds) {
    const DemoChat demo = demoChat();
    ASSERT_FALSE(demo.me.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- A group of the friend's with me and a third member.
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(demo.friendId));
    const QString third = seedAccount(QStringLiteral("13900000031"));
    ASSERT_FALSE(third.isEmpty());
    const QString groupID = QStringLiteral("52000031");
    SdkCreateGroupInfo info;
    info.groupID = groupID;
    info.groupName = QStringLiteral("pictures");
    ASSERT_EQ(run(other->sdk()->groups().createGroup(
                      info, {{demo.me, SDK_GROUP_MEMBER_ROLE_MEMBER}, {third, SDK_GROUP_MEMBER_ROLE_MEMBER}}))
                  .code,
              0);

    // ---- The friend's rich text with a red picture, stored at the service
    //      by an image sent to me.
    const QString redUrl =
        imageUrlOf(inject({}, demo.friendId, demo.me, {}, SDK_ELEM_TYPE_IMAGE, {}, pngBytes(Qt::red, {64, 64})));
    ASSERT_FALSE(redUrl.isEmpty());
    const QString rich = QStringLiteral("rich-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    inject(rich, demo.friendId, {}, groupID, SDK_ELEM_TYPE_CUSTOM, richTextWith(redUrl));

    // ---- The third member's blue images under "<id>_img_<n>", after it.
    QStringList forged;
    for (int n = 0; n < 3; ++n) {
        forged << rich + QStringLiteral("_img_") + QString::number(n);
        inject(forged.last(), third, {}, groupID, SDK_ELEM_TYPE_IMAGE, {}, pngBytes(Qt::blue, {64, 64}));
    }
    ASSERT_FALSE(HasFailure());

    // ---- The group's chat: the blue images show (and are kept on this device).
    const QString chat = QStringLiteral("group_") + groupID;
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    for (const QString& id : forged) {
        MessageBubble* bubble = bubbleOf(page, id);
        ASSERT_TRUE(bubble);
        ASSERT_TRUE(waitUntil([&] {
            auto* image = bubble->findChild<ImageMessage*>();
            return image && image->shows() == ImageMessage::Shows::Picture;
        }, kStepMs)) << id.toStdString();
    }

    // ---- Another chat, then the group again: the rich text shows red.
    ASSERT_TRUE(openFromList(demo.chat));
    page = openFromList(chat);
    ASSERT_TRUE(page);
    MessageBubble* bubble = bubbleOf(page, rich);
    ASSERT_TRUE(bubble);
    RichTextContent* content = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        content = bubble->findChild<RichTextContent*>();
        return content && content->imageShows(1) == RichTextContent::ImageShows::Picture;
    }, kStepMs));
    snapshot(QStringLiteral("peer-ids-3-rich-text"));
    const auto [redPixels, bluePixels] = redAndBlue(content);
    EXPECT_GT(redPixels, 500) << "drawn from " << content->imageSource(1).toStdString();
    EXPECT_EQ(bluePixels, 0) << "drawn from " << content->imageSource(1).toStdString();
}

// The friend's rich text with a red picture is previewed and copied (so
// this device keeps a copy of the picture); the friend changes it to a blue one. The bubble, the
// preview, the copy and the chat opened again show blue, and no file of the
// red one is left for the message. The pictures on disk are the user's alone,
// also in a folder an earlier version left open.
TEST_F(PeerMessageIdsE2E, e2eARichTextChangedToAnotherPictureShowsPreviewsAndCopiesTheNewOne) {
    const DemoChat demo = demoChat();
    ASSERT_FALSE(demo.me.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    MainAppWindow::installSecondaryWindowChannels();
    const QString pictures =
        QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("network_images"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    ASSERT_EQ(::chmod(QFile::encodeName(pictures).constData(), 0755), 0);
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(demo.friendId));

    const QString redUrl =
        imageUrlOf(inject({}, demo.friendId, demo.me, {}, SDK_ELEM_TYPE_IMAGE, {}, pngBytes(Qt::red, {64, 64})));
    const QString blueUrl =
        imageUrlOf(inject({}, demo.friendId, demo.me, {}, SDK_ELEM_TYPE_IMAGE, {}, pngBytes(Qt::blue, {64, 64})));
    ASSERT_FALSE(redUrl.isEmpty() || blueUrl.isEmpty());
    const QJsonObject sent = inject({}, demo.friendId, demo.me, {}, SDK_ELEM_TYPE_CUSTOM, richTextWith(redUrl));
    const QString rich = sent.value(QStringLiteral("msgID")).toString();
    ASSERT_FALSE(rich.isEmpty());

    // The rich text's bubble once its picture shows, and how much of it is red and blue.
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    RichTextContent* content = nullptr;
    std::string seen;  // what the bubble showed last
    const auto shows = [&](bool blue) {
        return waitUntil([&] {
            MessageBubble* bubble = bubbleOf(page, rich);
            content = bubble ? bubble->findChild<RichTextContent*>() : nullptr;
            seen = !bubble ? "no bubble" : !content ? "no rich text" : "";
            if (!content) return false;
            const auto [red, bluePixels] = redAndBlue(content);
            seen = "state " + std::to_string(int(content->imageShows(1))) + " from " +
                   content->imageSource(1).toStdString() + ", red " + std::to_string(red) + ", blue " +
                   std::to_string(bluePixels);
            if (content->imageShows(1) != RichTextContent::ImageShows::Picture) return false;
            return blue ? bluePixels > 500 && red == 0 : red > 500 && bluePixels == 0;
        }, kStepMs);
    };
    ASSERT_TRUE(shows(false)) << seen;

    // A click on the picture, where its red is drawn: the preview, once it shows the picture.
    DesktopMediaPreviewPage* preview = nullptr;
    const auto previewOfPicture = [&](const QColor& colour) {
        QElapsedTimer sinceClick;  // one click, then time for the window to come
        return waitUntil([&] {
            Engine* engine = secondaryWindow(WindowType::mediaPreview);
            preview = engine && engine->isVisible() ? engine->window()->findChild<DesktopMediaPreviewPage*>() : nullptr;
            if (preview && preview->isVisible()) {
                const ImagePreviewWidget* view = preview->imageView();
                return view && !view->image().isNull() && view->image().pixelColor(10, 10) == colour;
            }
            if ((sinceClick.isValid() && sinceClick.elapsed() < 3000) || !shows(colour == QColor(Qt::blue)))
                return false;
            const QImage drawn = content->grab().toImage();
            QPoint sum;
            int count = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x)
                    if (drawn.pixelColor(x, y) == colour) {
                        sum += QPoint(x, y);
                        ++count;
                    }
            if (count == 0) return false;
            clickThroughWindow(content, Qt::LeftButton, (sum / count) / drawn.devicePixelRatio());
            sinceClick.start();
            return false;
        }, kStepMs);
    };
    const auto closePreview = [&] {
        pressKey(preview, Qt::Key_Escape);
        return waitUntil([&] { return !DesktopWindowManager::instance().isOpen(WindowType::mediaPreview); }, kStepMs);
    };
    // The colours of the files this device keeps for the rich text's pieces.
    const QString cacheFolder = *MediaStorageService::getStorageDir() + QStringLiteral("/images/") +
                                MediaStorageService::timestampToDate(sent.value(QStringLiteral("timestamp")).toInteger());
    const auto keptColours = [&] {
        QList<QColor> colours;
        for (const QFileInfo& file : QDir(cacheFolder).entryInfoList({rich + QStringLiteral("~*")}, QDir::Files))
            if (const QImage kept = QImageReader(file.absoluteFilePath()).read(); !kept.isNull())
                colours << kept.pixelColor(10, 10);
        return colours;
    };
    ASSERT_TRUE(previewOfPicture(Qt::red));
    snapshot(QStringLiteral("peer-ids-4-red-previewed"));
    ASSERT_TRUE(closePreview());
    // "复制" keeps a copy of the red picture on this device.
    const int copiedRed = toasts->shown().size();
    ASSERT_NO_FATAL_FAILURE(pickFromMessageMenu(page, rich, QStringLiteral("复制")));
    ASSERT_TRUE(awaitToast(QStringLiteral("已复制"), copiedRed));
    ASSERT_TRUE(waitUntil([&] { return keptColours().contains(QColor(Qt::red)); }, kStepMs));

    // ---- The friend changes the picture to the blue one.
    const SdkResult<QList<SdkMessage>> found = run(other->sdk()->messages().findMessages({rich}));
    ASSERT_TRUE(found.hasData() && found.data->size() == 1);
    SdkMessage changed = found.data->first();
    ASSERT_TRUE(changed.customElem);
    changed.customElem->data = richTextWith(blueUrl).value(QStringLiteral("data")).toString();
    ASSERT_EQ(run(other->sdk()->messages().modifyMessage(changed)).code, 0);

    // ---- The bubble shows blue; the red file of the message goes.
    ASSERT_TRUE(shows(true)) << seen;
    snapshot(QStringLiteral("peer-ids-5-changed"));
    EXPECT_TRUE(waitUntil([&] { return !keptColours().contains(QColor(Qt::red)); }, kStepMs));

    // ---- The preview shows blue.
    ASSERT_TRUE(previewOfPicture(Qt::blue)) << "the preview shows "
                                            << (preview && preview->imageView()
                                                    ? preview->imageView()->source().toStdString()
                                                    : std::string("nothing"));
    ASSERT_TRUE(closePreview());

    // ---- "复制" copies the blue picture.
    QGuiApplication::clipboard()->clear();
    const int mark = toasts->shown().size();
    ASSERT_NO_FATAL_FAILURE(pickFromMessageMenu(page, rich, QStringLiteral("复制")));
    ASSERT_TRUE(awaitToast(QStringLiteral("已复制"), mark));
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.pixelColor(10, 10), QColor(Qt::blue));

    // ---- Another chat, then this one again: still blue.
    const QString group = listedDemoGroup();
    ASSERT_FALSE(group.isEmpty());
    ASSERT_TRUE(openFromList(group));
    page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(shows(true)) << seen;
    EXPECT_FALSE(keptColours().contains(QColor(Qt::red)));

    // ---- The pictures this device keeps of the chat are the user's alone.
    const auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(pictures), 0700);
    const QFileInfoList files = QDir(pictures).entryInfoList(QDir::Files | QDir::Hidden);
    EXPECT_FALSE(files.isEmpty());
    for (const QFileInfo& file : files) EXPECT_EQ(mode(file.absoluteFilePath()), 0600) << file.fileName().toStdString();
}

}  // namespace
}  // namespace velora::test
