#include "chat_page_fixture.h"

#include "features/chat/presentation/pages/desktop/chat_draft.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velora::test {
namespace {

ChatMessage quotedFile() {
    ChatMessageFields m;
    m.msgId = QStringLiteral("m9");
    m.type = 6;
    m.senderNickname = QStringLiteral("Bob");
    m.fileName = QStringLiteral("plan.pdf");
    return ChatMessage(std::move(m));
}

QString touch(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    return path;
}

}  // namespace

TEST(ChatDraftText, QuoteThenTextThenFilesAndUnreadableLinesLeftOut) {
    const FilePreviewData a{QStringLiteral("/d/a.png"), QStringLiteral("a.png"), 5, QStringLiteral("image"), {}};
    const FilePreviewData pipe{QStringLiteral("/d/x|y.txt"), QStringLiteral("x|y.txt"), 5, QStringLiteral("file"), {}};
    const FilePreviewData b{QStringLiteral("/d/b.txt"), QStringLiteral("b.txt"), 7, QStringLiteral("file"), {}};
    EXPECT_EQ(ChatDraft::build(QStringLiteral("hello"), {a, pipe, b}, quotedFile()),
              QStringLiteral("[QUOTEDRAFT]{\"messageID\":\"m9\",\"type\":6,\"text\":\"\",\"senderNickname\":\"Bob\","
                             "\"fileName\":\"plan.pdf\",\"customData\":null}[/QUOTEDRAFT]"
                             "hello\n[DROPFILES]\n/d/a.png|a.png|5|image\n/d/b.txt|b.txt|7|file"));
    EXPECT_EQ(ChatDraft::build(QString(), {b}, std::nullopt), QStringLiteral("[文件]\n[DROPFILES]\n/d/b.txt|b.txt|7|file"));
    EXPECT_EQ(ChatDraft::build(QStringLiteral("t"), {pipe}, std::nullopt), QStringLiteral("t"));
    EXPECT_EQ(ChatDraft::build(QString(), {}, std::nullopt), QString());
}

TEST(ChatDraftText, FileLinesReadBack) {
    EXPECT_FALSE(FilePreviewData::fromDraftLine(QStringLiteral("/a|a|5")));
    const auto badSize = FilePreviewData::fromDraftLine(QStringLiteral("/a|a|five|file|extra"));
    ASSERT_TRUE(badSize);
    EXPECT_EQ(badSize->size, 0);
    EXPECT_EQ(badSize->type, QStringLiteral("file"));
    const ChatMessage rebuilt = ChatDraft::messageFromQuote(ChatDraft::quoteObject(quotedFile()).toJsonObject(),
                                                            QStringLiteral("c2c_bob"));
    EXPECT_EQ(rebuilt.msgId(), QStringLiteral("m9"));
    EXPECT_EQ(rebuilt.type(), 6);
    EXPECT_EQ(rebuilt.fileName(), QStringLiteral("plan.pdf"));
    EXPECT_EQ(rebuilt.senderNickname(), QStringLiteral("Bob"));
    EXPECT_FALSE(rebuilt.isSelf());
    EXPECT_EQ(rebuilt.status(), 2);
}

TEST_F(ChatPageTest, ADraftWithQuoteTextAndFilesComesBackWithTheFilesStillThere) {
    QTemporaryDir dir;
    const QString kept = touch(dir, QStringLiteral("kept.txt"));
    const QString gone = touch(dir, QStringLiteral("gone.png"));
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    p->setQuoteMessage(quotedFile());
    EXPECT_TRUE(p->quotePreview()->isVisibleTo(p));
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("chatQuoteText"))->text(), QStringLiteral("[文件] plan.pdf"));
    p->inputBar()->setText(QStringLiteral("half a thought"));
    p->setDroppedFiles({{gone, QStringLiteral("gone.png"), 5, QStringLiteral("image"), {}},
                        {kept, QStringLiteral("kept.txt"), 5, QStringLiteral("file"), {}}});

    router_->go(QStringLiteral("/contacts"));
    ASSERT_TRUE(waitUntil([this]() { return list()->findById(QStringLiteral("c2c_bob"))->draftText.contains(
                                                QStringLiteral("half a thought")); }));
    QFile::remove(gone);

    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    ASSERT_TRUE(p->quoteMessage());
    EXPECT_EQ(p->quoteMessage()->msgId(), QStringLiteral("m9"));
    EXPECT_EQ(p->quoteMessage()->fileName(), QStringLiteral("plan.pdf"));
    EXPECT_EQ(p->inputBar()->getText(), QStringLiteral("half a thought"));
    ASSERT_EQ(p->droppedFiles().size(), 1);
    EXPECT_EQ(p->droppedFiles().first().path, kept);
}

TEST_F(ChatPageTest, AFilesOnlyDraftShowsNoText) {
    QTemporaryDir dir;
    const QString kept = touch(dir, QStringLiteral("kept.txt"));
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    p->setDroppedFiles({{kept, QStringLiteral("kept.txt"), 5, QStringLiteral("file"), {}}});
    router_->go(QStringLiteral("/contacts"));
    ASSERT_TRUE(waitUntil([this]() { return list()->findById(QStringLiteral("c2c_bob"))->hasDraft(); }));
    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    EXPECT_EQ(p->droppedFiles().size(), 1);
    EXPECT_TRUE(p->inputBar()->getText().isEmpty());
}

}  // namespace velora::test
