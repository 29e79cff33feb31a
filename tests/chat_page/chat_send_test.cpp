/*
 * Checks how a composed message turns into calls on a send target. The first two tests call
 * dispatchComposedSend and filterAtUserIdsByText directly, with tables of input and expected
 * result. The page tests open a real chat page, swap its send target for a RecordingSendTarget and
 * send through handleSendMessage, so the length limit, the quote, the mentions and the input bar
 * take part too. In both, each send is recorded as one string in calls, and the tests compare
 * those strings in order.
 */
#include "chat_page_fixture.h"
#include "recording_send_target.h"

#include "features/chat/presentation/pages/desktop/chat_send_plan.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"

#include <gtest/gtest.h>

namespace velora::test {
namespace {

// Its id and text come back in the expected strings: image calls show both as q1/original, reply
// calls show only q1.
ChatMessage quoted() {
    ChatMessageFields m;
    m.msgId = QStringLiteral("q1");
    m.type = 1;
    m.text = QStringLiteral("original");
    m.senderNickname = QStringLiteral("Bob");
    return ChatMessage(std::move(m));
}
// The type decides which call the file ends in: image, video or file. The size of 10 shows up only
// in the file calls.
FilePreviewData file(const QString& name, const QString& type) {
    return {QStringLiteral("/tmp/") + name, name, 10, type, std::nullopt};
}

// Each call gets a target of its own, so one case's strings never run into the next. The result of
// the send is handed out only when sent is given.
QStringList dispatch(ComposedSend send, bool* sent = nullptr) {
    auto target = std::make_shared<RecordingSendTarget>();
    const bool result = run(dispatchComposedSend(target, std::move(send)));
    if (sent) *sent = result;
    return target->calls;
}

}  // namespace

// The content before the files goes first, then one call per file in list order. The quote is used
// once: with text it goes into the reply and the file goes without it, and with files alone the
// first one, a.jpg, carries it.
TEST(ChatSendPlan, EachComposedContentTakesItsOwnWay) {
    const QHash<QString, QString> bob{{QStringLiteral("Bob"), QStringLiteral("bob")}};
    struct Case {
        const char* name;
        ComposedSend send;
        QStringList calls;
    };
    // In the first case the text piece holds only a no-break space (U+00A0), which counts as no
    // text, so the image goes out as a plain image with its quote and not as rich content. The
    // brackets in the rich, replyAt and at strings hold the mentioned ids.
    const QList<Case> cases{
        {"one image, no text, a quote",
         {QString(),
          {ImagePiece{QStringLiteral("/a.png")}, TextPiece{QString(QChar(0x00A0))}}, quoted(), {}, {}, {}},
         {QStringLiteral("image:/a.png quote=q1/original")}},
        {"an image and text",
         {QStringLiteral("hi"), {TextPiece{QStringLiteral("hi ")}, ImagePiece{QStringLiteral("/a.png")}}, {}, {}, {},
          {}},
         {QStringLiteral("rich:txt:hi ;img:/a.png []")}},
        {"two images",
         {QString(), {ImagePiece{QStringLiteral("/a.png")}, ImagePiece{QStringLiteral("/b.png")}}, {}, {}, {}, {}},
         {QStringLiteral("rich:img:/a.png;img:/b.png []")}},
        {"a mention right before an image, then text",
         {QStringLiteral("@Bob look"),
          {TextPiece{QStringLiteral("@Bob")}, ImagePiece{QStringLiteral("/a.png")}, TextPiece{QStringLiteral("look")}},
          {}, {QStringLiteral("bob")}, bob, {}},
         {QStringLiteral("rich:txt:@Bob;img:/a.png;txt:look [bob]")}},
        {"a mention with its space before an image, then text",
         {QStringLiteral("@Bob look"),
          {TextPiece{QStringLiteral("@Bob ")}, ImagePiece{QStringLiteral("/a.png")}, TextPiece{QStringLiteral("look")}},
          {}, {QStringLiteral("bob")}, bob, {}},
         {QStringLiteral("rich:txt:@Bob ;img:/a.png;txt:look [bob]")}},
        {"quote, a mention, text",
         {QStringLiteral("@Bob look"), {TextPiece{QStringLiteral("@Bob look")}}, quoted(), {QStringLiteral("bob")}, bob,
          {}},
         {QStringLiteral("replyAt:[bob] q1 @Bob look")}},
        {"quote and text", {QStringLiteral("ok"), {TextPiece{QStringLiteral("ok")}}, quoted(), {}, {}, {}},
         {QStringLiteral("reply:q1 ok")}},
        {"plain text", {QStringLiteral("ok"), {TextPiece{QStringLiteral("ok")}}, {}, {}, {}, {}},
         {QStringLiteral("text:ok")}},
        {"only files and a quote",
         {QString(), {}, quoted(), {}, {},
          {file(QStringLiteral("a.jpg"), QStringLiteral("image")), file(QStringLiteral("b.pdf"), QStringLiteral("file")),
           file(QStringLiteral("c.mp4"), QStringLiteral("video"))}},
         {QStringLiteral("image:/tmp/a.jpg quote=q1/original"), QStringLiteral("file:b.pdf /tmp/b.pdf 10"),
          QStringLiteral("video:/tmp/c.mp4")}},
        {"a mention erased, files waiting",
         {QString(), {}, {}, {QStringLiteral("bob")}, bob, {file(QStringLiteral("b.pdf"), QStringLiteral("file"))}},
         {QStringLiteral("file:b.pdf /tmp/b.pdf 10")}},
        {"text and a file",
         {QStringLiteral("see"), {TextPiece{QStringLiteral("see")}}, quoted(), {}, {},
          {file(QStringLiteral("b.pdf"), QStringLiteral("file"))}},
         {QStringLiteral("reply:q1 see"), QStringLiteral("file:b.pdf /tmp/b.pdf 10")}},
    };
    for (const Case& c : cases) EXPECT_EQ(dispatch(c.send), c.calls) << c.name;

    // Starts as true, so the false expected below can only come from the dispatch itself.
    bool sent = true;
    EXPECT_TRUE(dispatch({QString(), {}, {}, {}, {}, {}}, &sent).isEmpty());
    EXPECT_FALSE(sent) << "nothing to send";
}

// A picked id survives only if @ and its whole name are still in the text. "@Annie" does not count
// for Ann, yet in "@Annie @Ann" the search goes on past it and finds ann.
TEST(ChatSendPlan, MentionsCountWhileTheirNameStandsWritten) {
    const QHash<QString, QString> names{{QStringLiteral("John Smith"), QStringLiteral("john")},
                                        {QStringLiteral("Ann"), QStringLiteral("ann")},
                                        {QStringLiteral("bob"), QStringLiteral("bob")}};
    const QStringList picked{QStringLiteral("john"), QStringLiteral("ann"), QStringLiteral("bob")};
    struct Case {
        QString text;
        QStringList ids;
    };
    // The ids come in the order of the text, not of picked: the second case gives ann before john,
    // and ann once although she is written twice.
    const QList<Case> cases{
        {QStringLiteral("hi @John Smith"), {QStringLiteral("john")}},
        {QStringLiteral("@Ann @John Smith @Ann x"), {QStringLiteral("ann"), QStringLiteral("john")}},
        {QStringLiteral("@Annie and @bob"), {QStringLiteral("bob")}},
        {QStringLiteral("@Annie @Ann"), {QStringLiteral("ann")}},
        {QStringLiteral("no mention"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(filterAtUserIdsByText(picked, names, c.text), c.ids) << c.text.toStdString();
    EXPECT_EQ(filterAtUserIdsByText(picked, {}, QStringLiteral("x")), picked) << "without names the ids stay";
}

class ChatPageSendTest : public ChatPageTest {
protected:
    // The page has to be open before its target can be replaced, and every call starts with an
    // empty recorder.
    DesktopChatPage* openWithRecorder(const QString& conversationID) {
        DesktopChatPage* p = open(conversationID);
        recorder_ = std::make_shared<RecordingSendTarget>();
        p->setSendTarget(recorder_);
        return p;
    }
    // Shared with the page, so the test can read the calls after a send.
    std::shared_ptr<RecordingSendTarget> recorder_;
};

// The limit is inclusive: 1001 units are refused with text and quote left in place, 1000 go out.
TEST_F(ChatPageSendTest, TextOfAThousandUnitsIsSentAndOneMoreOpensTheDialog) {
    DesktopChatPage* p = openWithRecorder(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(p && p->inputBar());
    p->setQuoteMessage(quoted());
    p->inputBar()->setText(QString(1001, QLatin1Char('x')));
    EXPECT_FALSE(run(p->handleSendMessage(p->inputBar()->getText())));
    EXPECT_TRUE(recorder_->calls.isEmpty());
    EXPECT_TRUE(p->window()->findChild<QWidget*>(QStringLiteral("messageTooLongDialog")));
    EXPECT_TRUE(p->quoteMessage()) << "nothing changed";
    EXPECT_EQ(p->inputBar()->getText().size(), 1001);

    // The quote is not set again: the one kept by the refused send makes this a reply to q1, and
    // only the successful send clears it.
    p->inputBar()->setText(QString(1000, QLatin1Char('x')));
    EXPECT_TRUE(run(p->handleSendMessage(p->inputBar()->getText())));
    EXPECT_EQ(recorder_->calls, QStringList{QStringLiteral("reply:q1 ") + QString(1000, QLatin1Char('x'))});
    EXPECT_FALSE(p->quoteMessage());
    EXPECT_TRUE(p->inputBar()->getText().isEmpty());
}

TEST_F(ChatPageSendTest, AllMembersAfterTwoSingleMentionsSendsOnlyTheAllMarker) {
    const QString group = addGroup(QStringLiteral("g1"), SDK_GROUP_MEMBER_ROLE_SUPER);
    DesktopChatPage* p = openWithRecorder(group);
    ASSERT_TRUE(p && p->inputBar());
    p->addMention(QStringLiteral("Bob"), QStringLiteral("bob"));
    p->addMention(QStringLiteral("Carol"), QStringLiteral("carol"));
    p->addMention(QStringLiteral("所有人"), QString::fromLatin1(SDK_AT_ALL_MARKER));
    // All three names stand in the text, so bob and carol are not dropped for a missing name; the
    // all marker is what displaces them.
    p->inputBar()->setText(QStringLiteral("@Bob @Carol @所有人 meeting"));
    EXPECT_TRUE(run(p->handleSendMessage(p->inputBar()->getText())));
    // The marker is written out here, not taken from SDK_AT_ALL_MARKER, so a changed constant
    // fails the test.
    EXPECT_EQ(recorder_->calls, QStringList{QStringLiteral("at:[__kImSDK_MesssageAtALL__] @Bob @Carol @所有人 meeting")});
    EXPECT_TRUE(p->atUserIds().isEmpty());
}

}  // namespace velora::test
