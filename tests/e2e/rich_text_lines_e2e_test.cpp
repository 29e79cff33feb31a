// Rich texts whose texts break into lines, at the foot of the open chat:
// the friend's caption of ten lines over two pictures, and my own lines
// typed over a pasted picture and sent from the input bar. Each picture is
// asked for and shown, though the caption's first lines are out of view.
#include "e2e_fixture.h"
#include "../shell/image_server.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

namespace velora::test {
namespace {

class RichTextLinesE2E : public ClientE2ETest {
protected:
    // The rich-text content of the message's row in the open chat, once it shows.
    static RichTextContent* shownContent(DesktopChatPage* page, const QString& msgID) {
        QWidget* row = page->messageList()->messageRow(msgID);
        auto* content = row ? row->findChild<RichTextContent*>() : nullptr;
        return content && content->isVisible() ? content : nullptr;
    }

    // The lines "line 1" … "line `count`".
    static QStringList lines(int count) {
        QStringList all;
        for (int i = 1; i <= count; ++i) all.append(QStringLiteral("line %1").arg(i));
        return all;
    }

    // Where the content's top lies in the chat list's view (above it when negative).
    static int topInView(DesktopChatPage* page, RichTextContent* content) {
        return content->mapTo(page->messageList()->list()->viewport(), QPoint(0, 0)).y();
    }
};

TEST_F(RichTextLinesE2E, e2eAFriendsCaptionOfTenLinesOverTwoPicturesShowsBothAtTheFootOfTheChat) {
    const DemoChat demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    ImageServer host;
    const QStringList paths{QStringLiteral("/first.png"), QStringLiteral("/second.png")};
    QStringList urls;
    for (const QString& path : paths) {
        host.answer(path, {200, ImageServer::png(QSize(64, 64), QColor(200, 80, 40))});
        urls.append(host.url(path));
    }
    QJsonObject payload = richTextPictures(urls);
    QJsonArray pieces = payload.value(QStringLiteral("pieces")).toArray();
    pieces.prepend(QJsonObject{{QStringLiteral("type"), QStringLiteral("text")},
                               {QStringLiteral("text"), lines(10).join(QLatin1Char('\n'))}});
    payload.insert(QStringLiteral("pieces"), pieces);
    const QString id = sendCustomFromOtherDevice(payload, demo.me).first;
    ASSERT_FALSE(id.isEmpty());

    // ---- The chat opened on its newest message: both pictures asked of their host and shown.
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);
    RichTextContent* content = nullptr;
    const bool shown = waitUntil([&] {
        content = shownContent(page, id);
        return content && content->imageShows(1) == RichTextContent::ImageShows::Picture &&
               content->imageShows(2) == RichTextContent::ImageShows::Picture;
    }, kStepMs);
    snapshot(QStringLiteral("rich-text-lines-1-caption"));
    ASSERT_TRUE(shown) << "asked for " << host.seen().join(QLatin1Char(' ')).toStdString() << "; pieces show "
                       << (content ? int(content->imageShows(1)) : -1) << ", " << (content ? int(content->imageShows(2)) : -1);
    for (const QString& path : paths) EXPECT_EQ(host.count(path), 1) << path.toStdString();
    EXPECT_LT(topInView(page, content), 0) << "the caption's first lines are in view";
}

TEST_F(RichTextLinesE2E, e2eMyOwnLinesOverAPastedPictureSentFromTheInputBarShowThePicture) {
    const DemoChat demo = signInBesideTheFriendsDevice();
    ASSERT_FALSE(HasFatalFailure());
    DesktopChatPage* page = openFromList(demo.chat);
    ASSERT_TRUE(page);

    // ---- Lines typed with Shift+Enter between them, a picture pasted after them, Enter.
    ASSERT_TRUE(editorHasFocus(page)) << "the keys went to " << focusHolder();
    const QStringList typed = lines(24);
    for (int i = 0; i < typed.size(); ++i) {
        if (i > 0) pressKey(page, Qt::Key_Return, Qt::ShiftModifier);
        typeKeys(page, typed.at(i));
    }
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(QColor(30, 140, 220));
    QGuiApplication::clipboard()->setImage(picture);
    const qsizetype before = page->inputBar()->getContentPieces().size();
    pressKey(page, Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return page->inputBar()->getContentPieces().size() > before; }, kStepMs));
    pressKey(page, Qt::Key_Return);

    // ---- The bubble of the message sent: a piece a line, then the picture, shown.
    const int picturePiece = int(typed.size());
    QString id;
    std::string seen;
    ASSERT_TRUE(waitUntil([&] {
        seen.clear();
        for (const ChatMessage& m : client->container()->read(chatProvider, demo.chat)->state().messages) {
            const auto pieces = m.richTextPieces();
            if (!m.isSelf() || !pieces) continue;
            seen += " " + std::to_string(m.status()) + "/" + std::to_string(pieces->size());
            if (pieces->size() == picturePiece + 1 && m.status() == MessageStatus::sent && !isTempMessageId(m.msgId()))
                id = m.msgId();
        }
        return !id.isEmpty();
    }, kStepMs)) << "no rich text sent; mine (status/pieces):" << seen;
    std::optional<ChatMessage> sent;
    for (const ChatMessage& m : client->container()->read(chatProvider, demo.chat)->state().messages)
        if (m.msgId() == id) sent = m;
    ASSERT_TRUE(sent);
    for (int i = 0; i < picturePiece; ++i) EXPECT_EQ(sent->richTextPieces()->at(i).text, typed.at(i)) << i;
    EXPECT_EQ(sent->richTextPieces()->at(picturePiece).type, QStringLiteral("image"));
    RichTextContent* content = nullptr;
    const bool shown = waitUntil([&] {
        content = shownContent(page, id);
        return content && content->imageShows(picturePiece) == RichTextContent::ImageShows::Picture;
    }, kStepMs);
    snapshot(QStringLiteral("rich-text-lines-2-own"));
    ASSERT_TRUE(shown) << "the picture shows " << (content ? int(content->imageShows(picturePiece)) : -1);
    EXPECT_LT(topInView(page, content), 0) << "the first lines are in view";
}

}  // namespace
}  // namespace velora::test
