// A friend changes a file message and a video message after they were shown:
// the file, downloaded by a click, now points at another address and name,
// and the video at another cover. The card reads 未下载 and a click on it asks
// to receive the new file instead of offering the old download, and the
// video shows its new cover; so also after the client started again.
#include "e2e_fixture.h"
#include "../shell/image_server.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_content/file_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/video_message.h"
#include "shared/utils/dialog_util.h"
#include "shared/widgets/cached_network_image.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

namespace velora::test {
namespace {

class ChangedMediaE2E : public ClientE2ETest {
protected:
    // The friend sends the custom message `payload` to me; its id.
    QString friendSends(const QJsonObject& payload) {
        const auto created = run(other->sdk()->messages().createCustomMessage(json(payload), QStringLiteral("x"), QString()));
        EXPECT_TRUE(created.hasData());
        if (!created.hasData()) return {};
        const auto sent = run(other->sdk()->messages().sendMessage(*created.data, demo.me, QString()));
        EXPECT_EQ(sent.code, 0) << sent.desc.toStdString();
        return sent.hasData() ? sent.data->msgID : QString();
    }

    // The friend changes its message `msgID` to `payload`.
    void friendChanges(const QString& msgID, const QJsonObject& payload) {
        const auto found = run(other->sdk()->messages().findMessages({msgID}));
        ASSERT_TRUE(found.hasData() && found.data->size() == 1);
        SdkMessage changed = found.data->first();
        ASSERT_TRUE(changed.customElem);
        changed.customElem->data = json(payload);
        ASSERT_EQ(run(other->sdk()->messages().modifyMessage(changed)).code, 0);
    }

    static QString json(const QJsonObject& payload) {
        return QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    }

    static QJsonObject file(const QString& name, const QString& url, qint64 size) {
        return {{QStringLiteral("type"), QStringLiteral("file")}, {QStringLiteral("fileName"), name},
                {QStringLiteral("fileSize"), size},              {QStringLiteral("fileUrl"), url}};
    }

    static QJsonObject video(const QString& cover, const QString& url) {
        return {{QStringLiteral("type"), QStringLiteral("video")}, {QStringLiteral("fileName"), QStringLiteral("v.mp4")},
                {QStringLiteral("fileSize"), 64},               {QStringLiteral("videoUrl"), url},
                {QStringLiteral("videoCoverUrl"), cover}};
    }

    FileMessageWidget* cardOf(DesktopChatPage* page, const QString& msgID) {
        MessageBubble* bubble = bubbleOf(page, msgID);
        return bubble ? bubble->findChild<FileMessageWidget*>() : nullptr;
    }

    // The colour in the middle of the video's cover as shown, if one is.
    std::optional<QColor> coverShown(DesktopChatPage* page, const QString& msgID) {
        MessageBubble* bubble = bubbleOf(page, msgID);
        auto* view = bubble ? bubble->findChild<VideoMessage*>() : nullptr;
        auto* cover = view ? view->findChild<CachedNetworkImage*>() : nullptr;
        if (!cover || !cover->isVisible() || cover->status() != CachedNetworkImage::Status::Loaded) return std::nullopt;
        const QImage& image = cover->image();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    }

    static QString dialogText(ConfirmDialog* dialog) {
        QStringList texts;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
        return texts.join(QLatin1Char('|'));
    }

    DemoChat demo;
};

TEST_F(ChangedMediaE2E, e2eAChangedFileIsNotOfferedFromTheOldDownloadAndAChangedVideoShowsItsNewCover) {
    demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(demo.me.isEmpty());

    ImageServer media;
    const QByteArray oldBytes(3000, 'o');
    media.answer(QStringLiteral("/contract.avi"), {200, oldBytes});
    media.answer(QStringLiteral("/contract-v2.avi"), {200, QByteArray(5000, 'n')});
    media.answer(QStringLiteral("/red.png"), {200, ImageServer::png(QSize(80, 60), Qt::red)});
    media.answer(QStringLiteral("/blue.png"), {200, ImageServer::png(QSize(80, 60), Qt::blue)});
    const QString fileID =
        friendSends(file(QStringLiteral("contract.avi"), media.url(QStringLiteral("/contract.avi")), oldBytes.size()));
    const QString videoID =
        friendSends(video(media.url(QStringLiteral("/red.png")), media.url(QStringLiteral("/v.mp4"))));
    ASSERT_FALSE(fileID.isEmpty() || videoID.isEmpty());

    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    // The folder the download opens is recorded, not shown on the machine running the test.
    QStringList opened;
    const auto recordOpens = [&](FileMessageWidget* card) {
        card->setFolderOpener([&opened](const QUrl& url) {
            opened << url.toLocalFile();
            return true;
        });
    };

    // ---- The file is received by a click: its card reads 已下载.
    FileMessageWidget* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = cardOf(page, fileID)) && card->isVisible(); }, kStepMs));
    recordOpens(card);
    EXPECT_EQ(card->cardStatus().text, QStringLiteral("未下载"));
    clickThroughWindow(card, Qt::LeftButton, card->rect().center());
    ConfirmDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = DialogUtil::openDialog(page)) != nullptr; }, kStepMs));
    EXPECT_TRUE(dialogText(dialog).contains(QStringLiteral("接收文件")));
    clickOn(dialog->confirmButton());
    ASSERT_TRUE(waitUntil([&] { return (card = cardOf(page, fileID)) && card->cardStatus().text == QStringLiteral("已下载"); },
                          kStepMs));
    const std::optional<QString> oldDownload = card->effectiveLocalPath();
    ASSERT_TRUE(oldDownload);
    ASSERT_TRUE(waitUntil([&] { return coverShown(page, videoID) == QColor(Qt::red); }, kStepMs));
    ASSERT_TRUE(waitUntil([&] { return !DialogUtil::openDialog(page); }, kStepMs));

    // ---- The friend points the file at another address and name, and the video at another cover.
    ASSERT_NO_FATAL_FAILURE(friendChanges(
        fileID, file(QStringLiteral("contract-v2.avi"), media.url(QStringLiteral("/contract-v2.avi")), 5000)));
    ASSERT_NO_FATAL_FAILURE(friendChanges(videoID, video(media.url(QStringLiteral("/blue.png")), media.url(QStringLiteral("/v.mp4")))));

    const auto expectChangedShown = [&](const char* when) {
        SCOPED_TRACE(when);
        std::string seen;
        const bool changed = waitUntil([&] {
            card = cardOf(page, fileID);
            if (!card) return false;
            seen = card->displayName().toStdString() + " " + card->cardStatus().text.toStdString();
            return card->displayName() == QStringLiteral("contract-v2.avi") &&
                   card->cardStatus().text == QStringLiteral("未下载");
        }, kStepMs);
        ASSERT_TRUE(changed) << seen;
        EXPECT_NE(card->effectiveLocalPath(), oldDownload);
        EXPECT_TRUE(waitUntil([&] { return coverShown(page, videoID) == QColor(Qt::blue); }, kStepMs));

        // A click asks to receive the new file; it does not offer the old download.
        recordOpens(card);
        const qsizetype openedBefore = opened.size();
        clickThroughWindow(card, Qt::LeftButton, card->rect().center());
        ASSERT_TRUE(waitUntil([&] { return (dialog = DialogUtil::openDialog(page)) != nullptr; }, kStepMs));
        EXPECT_TRUE(dialogText(dialog).contains(QStringLiteral("接收文件"))) << dialogText(dialog).toStdString();
        EXPECT_FALSE(dialogText(dialog).contains(QStringLiteral("已下载"))) << dialogText(dialog).toStdString();
        clickOn(dialog->cancelButton());
        ASSERT_TRUE(waitUntil([&] { return !DialogUtil::openDialog(page); }, kStepMs));
        EXPECT_EQ(opened.size(), openedBefore);
    };
    ASSERT_NO_FATAL_FAILURE(expectChangedShown("changed while shown"));
    snapshot(QStringLiteral("changed-media-1-changed"));

    // ---- The client started again: the same.
    ASSERT_NO_FATAL_FAILURE(restartClient());
    page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    ASSERT_NO_FATAL_FAILURE(expectChangedShown("after a restart"));
}

}  // namespace
}  // namespace velora::test
