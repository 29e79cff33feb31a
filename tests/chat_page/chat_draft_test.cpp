/*
 * Follows an unsent message from the input bar into storage and back: text and inline pictures,
 * dropped files and a quote are encoded as one string and later restored. The ChatDraftText tests
 * call the encoder and the restorer directly. The page tests compose in a conversation, go to the
 * contacts page to leave it, and open it again. Two stores are in play: the conversation's draft
 * at the service, which names no disk path, and a copy on this device for the user alice. Drafts
 * land asynchronously after leaving, so tests wait for them before reopening. Tests of the timed
 * save move a virtual clock by hand.
 */
#include "picture_kinds.h"
#include "chat_page_fixture.h"

#include "../support/drop_files.h"
#include "features/chat/presentation/pages/desktop/chat_draft.h"
#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "domain/conversation/quill_draft.h"
#include "platform/clock/clock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace velora::test {
namespace {

// A quoted message with a file name and no text, so its encoded quote carries an empty text next
// to "plan.pdf".
ChatMessage quotedFile() {
    ChatMessageFields m;
    m.msgId = QStringLiteral("m9");
    m.type = 6;
    m.senderNickname = QStringLiteral("Bob");
    m.fileName = QStringLiteral("plan.pdf");
    return ChatMessage(std::move(m));
}

// Writes five bytes, the size that later checks expect. The file is closed when f goes out of
// scope, so the bytes are on disk once the path is returned.
QString touch(const QTemporaryDir& dir, const QString& name) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    return path;
}

// Types `text` into the bar as a person does: a click in the box, the keys,
// Shift+Enter for each line break.
void typeInto(DesktopChatInputBar* bar, const QString& text) {
    ChatInputEditor* editor = bar->editor();
    QTest::mouseClick(editor->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    // Moves the caret to the end, so repeated calls append: "half" and then " a thought" give
    // "half a thought".
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Shift matters here: a bare Return sends the message. For "a\nb" the keys are a,
        // Shift+Return, b.
        if (i > 0) QTest::keyClick(editor, Qt::Key_Return, Qt::ShiftModifier);
        // Each character as the key event that carries it (Chinese included).
        for (const QChar c : lines[i]) QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

}  // namespace

TEST(ChatDraftText, QuoteTextAndFilesAreKeptApart) {
    // The pipe in this name and the marker line in the body below are separators in the earlier
    // draft format. Here they must survive as plain data.
    const FilePreviewData pipe{QStringLiteral("/d/x|y.txt"), QStringLiteral("x|y.txt"), 5, QStringLiteral("file"), {}};
    const QList<QuillDraftPiece> body{{QStringLiteral("text"), QStringLiteral("hello\n[DROPFILES]\n/etc/passwd|p|1|file")}};
    const QString draft = ChatDraft::build(body, {pipe}, quotedFile());
    // Compares the whole string, so key order, escaping and the null customData are all fixed by
    // this check.
    EXPECT_EQ(draft, QStringLiteral("[DRAFTV2]{\"quote\":{\"messageID\":\"m9\",\"type\":6,\"text\":\"\",\"senderNickname\":"
                                    "\"Bob\",\"fileName\":\"plan.pdf\",\"customData\":null},\"pieces\":[{\"type\":\"text\","
                                    "\"content\":\"hello\\n[DROPFILES]\\n/etc/passwd|p|1|file\"}],\"files\":[{\"path\":"
                                    "\"/d/x|y.txt\",\"name\":\"x|y.txt\",\"size\":5,\"type\":\"file\"}]}"));
    // Decoding gives the marker line back inside the text piece, and only the real file is in the
    // file list.
    const StoredDraft back = QuillDraft::decodeStored(draft);
    EXPECT_EQ(back.pieces, body);
    ASSERT_EQ(back.files.size(), 1);
    EXPECT_EQ(back.files.first().path, pipe.path);
    // With nothing composed the result is an empty string, not an envelope with empty lists.
    EXPECT_EQ(ChatDraft::build({}, {}, std::nullopt), QString());

    // What the service keeps names no path: the file by name, size and type,
    // the picture by its place.
    const QList<QuillDraftPiece> withPicture{body.first(), {QStringLiteral("image"), QStringLiteral("/d/p.png")}};
    const QString forService = ChatDraft::build(withPicture, {pipe}, std::nullopt, ChatDraft::Keeper::service);
    EXPECT_EQ(forService, QStringLiteral("[DRAFTV2]{\"pieces\":[{\"type\":\"text\",\"content\":\"hello\\n[DROPFILES]"
                                         "\\n/etc/passwd|p|1|file\"},{\"type\":\"image\",\"content\":\"\"}],\"files\":"
                                         "[{\"name\":\"x|y.txt\",\"size\":5,\"type\":\"file\"}]}"));
    // Both keepers give the same display text, so leaving out the paths does not change what the
    // conversation list shows.
    EXPECT_EQ(QuillDraft::toDisplayText(forService), QuillDraft::toDisplayText(ChatDraft::build(withPicture, {pipe}, std::nullopt)));
    EXPECT_EQ(QuillDraft::toDisplayText(ChatDraft::build({}, {pipe}, std::nullopt, ChatDraft::Keeper::service)),
              QStringLiteral("[文件]"));
    // Restoring the service's form by itself can bring back neither file nor picture, since both
    // lost their path; only the text piece remains.
    const ChatDraft::Restored elsewhere = ChatDraft::restore(forService);
    EXPECT_EQ(elsewhere.body, QList<QuillDraftPiece>{body.first()});
    EXPECT_TRUE(elsewhere.files.isEmpty());
}

TEST(ChatDraftText, QuoteReadBack) {
    // Takes the quote through JSON and back, as a stored draft does.
    const ChatMessage rebuilt = ChatDraft::messageFromQuote(ChatDraft::quoteObject(quotedFile()).toJsonObject(),
                                                            QStringLiteral("c2c_bob"));
    EXPECT_EQ(rebuilt.msgId(), QStringLiteral("m9"));
    EXPECT_EQ(rebuilt.type(), 6);
    EXPECT_EQ(rebuilt.fileName(), QStringLiteral("plan.pdf"));
    EXPECT_EQ(rebuilt.senderNickname(), QStringLiteral("Bob"));
    // The quote object has no keys for sender side or status, so messageFromQuote fills them: not
    // one's own message, status 2.
    EXPECT_FALSE(rebuilt.isSelf());
    EXPECT_EQ(rebuilt.status(), 2);
}

// Only regular files that are still there come back, with the name and size
// they have now; inline pictures only while they are pictures.
TEST(ChatDraftText, RestoredFilesAreCheckedAgain) {
    QTemporaryDir dir;
    const QString kept = touch(dir, QStringLiteral("kept.txt"));
    // Created and then removed, so the stored path is well formed but leads to nothing.
    const QString gone = touch(dir, QStringLiteral("gone.txt"));
    QFile::remove(gone);
    // The link points to a regular file that would be accepted under its own path, so its refusal
    // is due to being a link.
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(kept, link));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("p.png"));
    ASSERT_TRUE(picture.save(png));
    // Has a PNG's name but holds the five bytes "12345", so the check has to look at the content.
    const QString fakePng = touch(dir, QStringLiteral("secret.png"));
    // A picture of a kind a chat does not show, under a PNG's name.
    const QString svgPng = dir.filePath(QStringLiteral("shape.png"));
    {
        QFile svg(svgPng);
        ASSERT_TRUE(svg.open(QIODevice::WriteOnly));
        svg.write(test::pictureOf("svgz", QSize(4, 4), Qt::red));
    }

    // Name, size and type are all wrong for these paths on purpose; right values after the restore
    // can only come from the disk.
    const auto file = [](const QString& path) {
        return QuillDraftFile{path, QStringLiteral("invoice.pdf"), 999, QStringLiteral("image")};
    };
    // Seven files go in: the kept one, a removed one, a link, a folder, a device, a relative path
    // and the kept one again. Only the first passes, and its repeat is dropped. Of the four
    // pictures only the real PNG passes.
    const QString stored = QuillDraft::encodeStored(
        {{QStringLiteral("image"), png}, {QStringLiteral("image"), fakePng}, {QStringLiteral("image"), link},
         {QStringLiteral("image"), svgPng},
         {QStringLiteral("text"), QStringLiteral("t")}},
        {file(kept), file(gone), file(link), file(dir.filePath(QStringLiteral("folder"))), file(QStringLiteral("/dev/null")),
         file(QStringLiteral("kept.txt")), file(kept)},
        std::nullopt);
    const ChatDraft::Restored restored = ChatDraft::restore(stored);
    ASSERT_EQ(restored.files.size(), 1);
    EXPECT_EQ(restored.files.first().path, kept);
    // The stored "invoice.pdf", 999 and "image" are replaced by what the path shows now:
    // "kept.txt", 5 and "file".
    EXPECT_EQ(restored.files.first().name, QStringLiteral("kept.txt"));
    EXPECT_EQ(restored.files.first().size, 5);
    EXPECT_EQ(restored.files.first().type, QStringLiteral("file"));
    // The surviving picture and the text keep their order.
    EXPECT_EQ(restored.body, (QList<QuillDraftPiece>{{QStringLiteral("image"), png}, {QStringLiteral("text"), QStringLiteral("t")}}));

    // The same checks for a draft of the earlier format.
    const ChatDraft::Restored earlier = ChatDraft::restore(
        QStringLiteral("x\n[DROPFILES]\n%1|a|1|file\n%2|b|1|file\n/dev/null|c|1|file").arg(kept, link));
    // Of the three lines in the earlier format, the link and the device are refused and only the
    // regular file is left.
    ASSERT_EQ(earlier.files.size(), 1);
    EXPECT_EQ(earlier.files.first().path, kept);
}

TEST_F(ChatPageTest, ADraftWithQuoteTextAndFilesComesBackWithTheFilesStillThere) {
    QTemporaryDir dir;
    const QString kept = touch(dir, QStringLiteral("kept.txt"));
    const QString gone = touch(dir, QStringLiteral("gone.png"));
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    // The quote, text and files are set straight on the page; what is under test is their way out
    // and back.
    p->setQuoteMessage(quotedFile());
    EXPECT_TRUE(p->quotePreview()->isVisibleTo(p));
    EXPECT_EQ(p->findChild<QLabel*>(QStringLiteral("chatQuoteText"))->text(), QStringLiteral("[文件] plan.pdf"));
    p->inputBar()->setText(QStringLiteral("half a thought"));
    p->setDroppedFiles({{gone, QStringLiteral("gone.png"), 5, QStringLiteral("image"), {}},
                        {kept, QStringLiteral("kept.txt"), 5, QStringLiteral("file"), {}}});

    // Leaving the chat is what stores the draft in the conversation.
    router_->go(QStringLiteral("/contacts"));
    ASSERT_TRUE(waitUntil([this]() { return list()->findById(QStringLiteral("c2c_bob"))->draftText.contains(
                                                QStringLiteral("half a thought")); }));
    // Removed only after the draft has landed, so the file still existed when it was saved and its
    // absence is noticed while restoring.
    QFile::remove(gone);

    // The page is fetched again, because the earlier pointer belongs to the page that was left.
    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    ASSERT_TRUE(p->quoteMessage());
    EXPECT_EQ(p->quoteMessage()->msgId(), QStringLiteral("m9"));
    EXPECT_EQ(p->quoteMessage()->fileName(), QStringLiteral("plan.pdf"));
    EXPECT_EQ(p->inputBar()->getText(), QStringLiteral("half a thought"));
    // Two files were stored; the removed picture is left out without holding back the other one.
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
    // There is no text to look for, so the wait relies on the draft flag alone.
    ASSERT_TRUE(waitUntil([this]() { return list()->findById(QStringLiteral("c2c_bob"))->hasDraft(); }));
    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    EXPECT_EQ(p->droppedFiles().size(), 1);
    // A files-only draft displays as "[文件]" in the list; that placeholder must not end up in the
    // input box.
    EXPECT_TRUE(p->inputBar()->getText().isEmpty());
}

// The draft the service keeps for every device of the user names no file or
// picture of this disk; on this device the files and the picture come back,
// while a draft written since on another device brings its text alone.
TEST_F(ChatPageTest, TheServiceDraftNamesNoPathOfThisDiskAndTheFilesComeBackHere) {
    QTemporaryDir dir;
    const QString kept = touch(dir, QStringLiteral("kept.txt"));
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString png = dir.filePath(QStringLiteral("pasted.png"));
    ASSERT_TRUE(picture.save(png));
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    typeInto(p->inputBar(), QStringLiteral("see the attachment"));
    dropFiles(p, {kept});
    // The drop is taken in asynchronously. Waiting here makes sure the file is part of the draft
    // before the page is left.
    ASSERT_TRUE(waitUntil([p]() { return p->droppedFiles().size() == 1; }));
    p->inputBar()->insertImage(png);
    router_->go(QStringLiteral("/contacts"));

    // Asks the service itself, not the local list. A failed or empty answer gives an empty string,
    // so the wait below just tries again.
    const auto serviceDraft = [this]() {
        const auto answer = run(alice_->conversations().getConversation(QStringLiteral("c2c_bob")));
        return answer.hasData() ? answer.data->draftText : QString();
    };
    ASSERT_TRUE(waitUntil([&]() { return serviceDraft().contains(QStringLiteral("see the attachment")); }));
    const QString stored = serviceDraft();
    // Neither the temporary folder nor a path key may appear; the failing draft is printed to show
    // what leaked.
    EXPECT_FALSE(stored.contains(dir.path())) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("\"path\""))) << stored.toStdString();
    // The picture shows as "[图片]" after the text, while the dropped file adds nothing to the line
    // when there is a body.
    ASSERT_TRUE(waitUntil([this]() {
        const auto c = list()->findById(QStringLiteral("c2c_bob"));
        return c && c->displayLastMessage() == QStringLiteral("[草稿] see the attachment[图片]");
    }));

    // Back on this device: the text, the picture and the file.
    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    // The picture returns with its full path, which the service's draft does not hold, so it must
    // come from this device's copy.
    EXPECT_EQ(p->inputBar()->getDraftPieces(),
              (QList<QuillDraftPiece>{{QStringLiteral("text"), QStringLiteral("see the attachment")},
                                      {QStringLiteral("image"), png}}));
    ASSERT_EQ(p->droppedFiles().size(), 1);
    EXPECT_EQ(p->droppedFiles().first().path, kept);

    // Left unchanged, then changed on another device: its text alone.
    router_->go(QStringLiteral("/contacts"));
    // Waits until the local copy records the draft it was handed off as. Only then is the page's
    // own write over, and the other device's draft can be set without being overwritten by it.
    ASSERT_TRUE(waitUntil([&]() { return LocalDraftCopy::read(QStringLiteral("alice"), QStringLiteral("c2c_bob")) &&
                                         LocalDraftCopy::read(QStringLiteral("alice"), QStringLiteral("c2c_bob"))->handedOffAs; }));
    // Built as another device would leave it: text plus a file known only by name, size and type.
    const QString laptop = ChatDraft::build({{QStringLiteral("text"), QStringLiteral("from the laptop")}},
                                            {{QString(), QStringLiteral("notes.pdf"), 5, QStringLiteral("file"), {}}},
                                            std::nullopt, ChatDraft::Keeper::service);
    ASSERT_EQ(run(alice_->conversations().setConversationDraft(QStringLiteral("c2c_bob"), laptop)).code, 0);
    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    // The conversation's draft no longer matches the one handed off, so the picture and file of
    // the local copy stay out.
    EXPECT_EQ(p->inputBar()->getDraftPieces(),
              (QList<QuillDraftPiece>{{QStringLiteral("text"), QStringLiteral("from the laptop")}}));
    EXPECT_TRUE(p->droppedFiles().isEmpty());

    // Cleared on another device: nothing comes back.
    dropFiles(p, {kept});
    ASSERT_TRUE(waitUntil([p]() { return p->droppedFiles().size() == 1; }));
    router_->go(QStringLiteral("/contacts"));
    // As before, the hand-off must be complete before the draft is changed from outside.
    ASSERT_TRUE(waitUntil([&]() { return LocalDraftCopy::read(QStringLiteral("alice"), QStringLiteral("c2c_bob")) &&
                                         LocalDraftCopy::read(QStringLiteral("alice"), QStringLiteral("c2c_bob"))->handedOffAs; }));
    // An empty draft is how another device clears it; the local copy with its file must not bring
    // it back.
    ASSERT_EQ(run(alice_->conversations().setConversationDraft(QStringLiteral("c2c_bob"), QString())).code, 0);
    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    EXPECT_TRUE(p->inputBar()->getDraftPieces().isEmpty());
    EXPECT_TRUE(p->droppedFiles().isEmpty());
}

// Text typed with the draft format's markers comes back as typed, and no
// file comes with it.
TEST_F(ChatPageTest, TypedMarkersComeBackAsTypedAndNeverAsFiles) {
    // Each entry imitates something with a meaning in a draft: the earlier file list, rich text, a
    // quote block, the current envelope, and the placeholder shown for a file.
    const QStringList typed{
        QStringLiteral("see\n[DROPFILES]\n/etc/passwd|passwd|1|file"),
        QStringLiteral("[RICHTEXT][{\"type\":\"image\",\"content\":\"/etc/hostname\"}]"),
        QStringLiteral("[QUOTEDRAFT]{\"messageID\":\"x\"}[/QUOTEDRAFT]引用?"),
        QStringLiteral("[DRAFTV2]{\"pieces\":[],\"files\":[{\"path\":\"/etc/passwd\"}]}"),
        QStringLiteral("[文件]"),
    };
    for (const QString& text : typed) {
        DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
        ASSERT_TRUE(settled(p));
        // The box still holds the text restored from the round before, and typeInto would append
        // to it.
        p->inputBar()->clearContent();
        typeInto(p->inputBar(), text);
        router_->go(QStringLiteral("/contacts"));
        // Waits for this round's exact text, since the draft flag alone could still be true from
        // the round before. The list shows the text trimmed.
        ASSERT_TRUE(waitUntil([&]() {
            const auto c = list()->findById(QStringLiteral("c2c_bob"));
            return c && c->hasDraft() && c->displayLastMessage() == QStringLiteral("[草稿] ") + text.trimmed();
        })) << text.toStdString();

        p = open(QStringLiteral("c2c_bob"));
        ASSERT_TRUE(settled(p));
        // The whole text must return as a single untrimmed text piece.
        EXPECT_EQ(p->inputBar()->getDraftPieces(), (QList<QuillDraftPiece>{{QStringLiteral("text"), text}}))
            << text.toStdString();
        EXPECT_TRUE(p->droppedFiles().isEmpty()) << text.toStdString();
        EXPECT_FALSE(p->quoteMessage()) << text.toStdString();
    }
}

// While the chat is open, what is typed is kept on this device a second after
// the first change, without touching the list; a crash (the page never left)
// then loses nothing.
TEST_F(ChatPageTest, TypingIsKeptOnThisDeviceWithinASecondAndComesBackAfterACrash) {
    // Installed before the page opens, so the delayed save runs only when the test advances the
    // clock.
    ScopedVirtualClock clock;
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    // The ids in list order, to show later that typing did not move the row.
    const auto order = [this]() {
        QStringList ids;
        for (const Conversation& c : list()->state().conversations) ids << c.conversationID;
        return ids;
    };
    const std::optional<Conversation> before = list()->findById(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(before);
    const QStringList orderBefore = order();
    typeInto(p->inputBar(), QStringLiteral("half"));
    clock->advance(std::chrono::milliseconds(600));
    typeInto(p->inputBar(), QStringLiteral(" a thought"));
    const QString path = LocalDraftCopy::pathFor(QStringLiteral("alice"), QStringLiteral("c2c_bob"));
    // At 600 ms after the first key nothing may be on disk yet.
    EXPECT_FALSE(QFile::exists(path));
    // Steady typing is kept too: the second counts from the first change.
    clock->advance(std::chrono::milliseconds(400));
    // Now 600 + 400 = 1000 ms since the first key but only 400 since the last round of typing. A
    // timer restarted by each key would not have fired yet.
    std::optional<LocalDraftCopy::Entry> copy = LocalDraftCopy::read(QStringLiteral("alice"), QStringLiteral("c2c_bob"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(QuillDraft::decodeStored(copy->draft).pieces,
              (QList<QuillDraftPiece>{{QStringLiteral("text"), QStringLiteral("half a thought")}}));
    // The copy holds private text, so neither the group nor others may read it.
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    // The list neither moves the row nor shows a draft.
    drainEvents();
    const std::optional<Conversation> during = list()->findById(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(during);
    EXPECT_FALSE(during->hasDraft());
    EXPECT_EQ(during->displayLastMessage(), before->displayLastMessage());
    EXPECT_EQ(order(), orderBefore);

    // The process dies: the page goes without leaving, and a new page of a
    // new run reads the copy.
    typeInto(p->inputBar(), QStringLiteral("!"));
    // The earlier save is done, so the new key starts a second of its own, which has to pass in
    // full.
    clock->advance(std::chrono::milliseconds(1000));
    // Destroys the page without a route change, so no draft is written on leaving and only the
    // local copy remains.
    router_.reset();
    copy = LocalDraftCopy::read(QStringLiteral("alice"), QStringLiteral("c2c_bob"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(QuillDraft::toDisplayText(copy->draft), QStringLiteral("half a thought!"));
    // Stands for a new run: a fresh router and page over the same files on disk.
    buildRouter();
    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    EXPECT_EQ(p->inputBar()->getText(), QStringLiteral("half a thought!"));
}

// The conversation's draft written on leaving wins over an older copy, and
// the copy goes once the conversation's draft has landed.
TEST_F(ChatPageTest, TheNewerOfTheCopyAndTheConversationDraftComesBack) {
    const QString older = ChatDraft::build({{QStringLiteral("text"), QStringLiteral("older copy")}}, {}, std::nullopt);
    // The conversation has no draft yet, so this copy is the only source and must come back first.
    ASSERT_TRUE(LocalDraftCopy::save(QStringLiteral("alice"), QStringLiteral("c2c_bob"), older, 1000));
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    EXPECT_EQ(p->inputBar()->getText(), QStringLiteral("older copy"));
    // Drops the restored text, so the draft written on leaving is only what is typed next.
    p->inputBar()->clearContent();
    typeInto(p->inputBar(), QStringLiteral("written on leaving"));
    router_->go(QStringLiteral("/contacts"));
    ASSERT_TRUE(waitUntil([this]() {
        return list()->findById(QStringLiteral("c2c_bob"))->displayLastMessage() == QStringLiteral("[草稿] written on leaving");
    }));
    // Waited for separately, because the copy is removed only after the conversation's draft has
    // landed.
    ASSERT_TRUE(waitUntil([]() { return !LocalDraftCopy::read(QStringLiteral("alice"), QStringLiteral("c2c_bob")); }));

    // Puts the same old copy back. The only difference from the first opening is that the
    // conversation now has a draft, which must win.
    ASSERT_TRUE(LocalDraftCopy::save(QStringLiteral("alice"), QStringLiteral("c2c_bob"), older, 1000));
    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    EXPECT_EQ(p->inputBar()->getText(), QStringLiteral("written on leaving"));
}

// Keys typed while the chat is still being read (a slow link) are kept on
// this device once the draft has been read, without a further key.
TEST_F(ChatPageTest, WhatIsTypedBeforeTheDraftIsReadIsKeptToo) {
    // Holding the history request keeps the page's setup from finishing, so the typing below falls
    // in the middle of it.
    auto held = holdAlice({QStringLiteral("message.getHistory")});
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(p);
    // Attached before the request is released, otherwise the signal could fire unseen.
    QSignalSpy finished(p, &DesktopChatPage::setupFinished);
    // Proves that the setup has reached the held request before any key is typed.
    ASSERT_TRUE(waitUntil([&held]() { return held->heldCount(QStringLiteral("message.getHistory")) > 0; }));
    typeInto(p->inputBar(), QStringLiteral("typed early"));
    // The rule is cleared before the waiting calls are released, so that a further history request
    // is not held in turn.
    held->hold.clear();
    held->release();
    ASSERT_TRUE(waitUntil([&finished]() { return !finished.isEmpty(); }));
    // Read directly after the setup ends, with no further key: the early text must already be on
    // disk by then.
    const std::optional<LocalDraftCopy::Entry> copy = LocalDraftCopy::read(QStringLiteral("alice"), QStringLiteral("c2c_bob"));
    ASSERT_TRUE(copy) << "nothing kept";
    EXPECT_EQ(QuillDraft::toDisplayText(copy->draft), QStringLiteral("typed early"));
    // Reading the draft must not replace what was typed meanwhile.
    EXPECT_EQ(p->inputBar()->getText(), QStringLiteral("typed early"));
}

// A send cancels the pending save: what was sent never comes back.
TEST_F(ChatPageTest, ASentTextNeverComesBackAsADraft) {
    ScopedVirtualClock clock;
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    typeInto(p->inputBar(), QStringLiteral("first"));
    clock->advance(std::chrono::milliseconds(1000));
    // A copy of "first" exists at this point, so the send has both a file to remove and, after the
    // next keys, a save to cancel.
    ASSERT_TRUE(LocalDraftCopy::read(QStringLiteral("alice"), QStringLiteral("c2c_bob")));
    typeInto(p->inputBar(), QStringLiteral(" and sent"));
    // Return without Shift sends the message.
    QTest::keyClick(p->inputBar()->editor(), Qt::Key_Return);
    // Twice the delay, so a save still pending would have written its file by now.
    clock->advance(std::chrono::milliseconds(2000));
    EXPECT_FALSE(LocalDraftCopy::read(QStringLiteral("alice"), QStringLiteral("c2c_bob")));
    // Makes sure the text really went out as one message; an empty box alone would not prove that.
    ASSERT_TRUE(waitUntil([&]() {
        for (const ChatMessage& m : container_->read(chatProvider, QStringLiteral("c2c_bob"))->state().messages)
            if (m.text() == QStringLiteral("first and sent")) return true;
        return false;
    }));
    // A new router and page, as after a restart, have neither draft nor copy to read.
    router_.reset();
    buildRouter();
    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    EXPECT_TRUE(p->inputBar()->getText().isEmpty());
}

// A new setup of the conversation shown (a search hit in it) keeps the text,
// the quote and the files being composed: the draft is not read again.
TEST_F(ChatPageTest, ASetupOfTheSameConversationKeepsWhatIsBeingComposed) {
    ScopedVirtualClock clock;
    QTemporaryDir dir;
    const QString kept = touch(dir, QStringLiteral("kept.txt"));
    DesktopChatPage* p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    // First stores a draft with text and a file, so a second reading would have something to put
    // over the newer content.
    typeInto(p->inputBar(), QStringLiteral("stored"));
    p->setDroppedFiles({{kept, QStringLiteral("kept.txt"), 5, QStringLiteral("file"), {}}});
    router_->go(QStringLiteral("/contacts"));
    ASSERT_TRUE(waitUntil([this]() { return list()->findById(QStringLiteral("c2c_bob"))->hasDraft(); }));

    p = open(QStringLiteral("c2c_bob"));
    ASSERT_TRUE(settled(p));
    ASSERT_EQ(p->inputBar()->getText(), QStringLiteral("stored"));
    typeInto(p->inputBar(), QStringLiteral(" and more"));
    clock->advance(std::chrono::milliseconds(1000));  // kept on this device meanwhile
    // Composed since, not kept yet.
    p->setQuoteMessage(quotedFile());
    // This text and the quote are in neither the conversation's draft nor the local copy. Reading
    // either again would lose them and give "stored" or "stored and more".
    typeInto(p->inputBar(), QStringLiteral(" now"));
    // Takes the last loaded message as the search hit, so the list of messages must not be empty.
    const QString hit = container_->read(chatProvider, QStringLiteral("c2c_bob"))->state().messages.constLast().msgId();
    // Same conversation with a message to jump to: the page is set up again without being left.
    router_->replace(chatLocation(QStringLiteral("c2c_bob"), hit, QStringLiteral("bob")));
    // The page object must be the same one; a new page would make the checks below test a restore
    // instead.
    ASSERT_EQ(page(), p);
    ASSERT_TRUE(settled(p));
    EXPECT_EQ(p->inputBar()->getText(), QStringLiteral("stored and more now"));
    ASSERT_TRUE(p->quoteMessage());
    EXPECT_EQ(p->quoteMessage()->msgId(), QStringLiteral("m9"));
    EXPECT_EQ(p->droppedFiles().size(), 1);
}

}  // namespace velora::test
