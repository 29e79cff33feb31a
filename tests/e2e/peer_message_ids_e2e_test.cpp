// Message ids that peers chose, end to end: a peer may send under any id the
// service takes, also ids that look like the client's own names. A run of the
// friend's texts under ids of the client's temporary form leaves the history
// behind it reachable with the wheel; a group member's images sent under ids
// that look like the names of another member's rich-text pictures leave that
// rich text's pictures its own.
#include "e2e_fixture.h"
#include "test_images.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/image_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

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
    const QJsonObject red =
        inject({}, demo.friendId, demo.me, {}, SDK_ELEM_TYPE_IMAGE, {}, pngBytes(Qt::red, {64, 64}));
    const QString redUrl = red.value(QStringLiteral("imageElem"))
                               .toObject()
                               .value(QStringLiteral("imageList"))
                               .toArray()
                               .at(0)
                               .toObject()
                               .value(QStringLiteral("url"))
                               .toString();
    ASSERT_FALSE(redUrl.isEmpty());
    const QJsonObject payload{
        {QStringLiteral("type"), QStringLiteral("richText")},
        {QStringLiteral("pieces"),
         QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), QStringLiteral("look")}},
                    QJsonObject{{QStringLiteral("type"), QStringLiteral("image")},
                                {QStringLiteral("imageUrl"), redUrl},
                                {QStringLiteral("imageWidth"), 64},
                                {QStringLiteral("imageHeight"), 64}}}}};
    const QString rich = QStringLiteral("rich-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    inject(rich, demo.friendId, {}, groupID, SDK_ELEM_TYPE_CUSTOM,
           {{QStringLiteral("data"), QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact))},
            {QStringLiteral("desc"), QStringLiteral("[混合消息]")},
            {QStringLiteral("extension"), QString()}});

    // ---- The third member's blue images under "<id>_img_<n>", after it.
    QStringList forged;
    for (int n = 0; n < 3; ++n) {
        forged << rich + QStringLiteral("_img_") + QString::number(n);
        inject(forged.last(), third, {}, groupID, SDK_ELEM_TYPE_IMAGE, {}, pngBytes(Qt::blue, {64, 64}));
    }
    ASSERT_FALSE(HasFailure());

    // ---- The group's chat: the blue images show, and so are kept on this device.
    const QString chat = QStringLiteral("group_") + groupID;
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    for (const QString& id : forged) {
        MessageBubble* bubble = bubbleOf(page, id);
        ASSERT_TRUE(bubble);
        ASSERT_TRUE(waitUntil([&] {
            auto* image = bubble->findChild<ImageMessage*>();
            return image && image->shows() == ImageMessage::Shows::Picture && image->localPath();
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

}  // namespace
}  // namespace velora::test
