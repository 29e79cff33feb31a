// A hostile friend on their own device: a name, texts and a merged record's
// title shaped like markup, and the largest text the service accepts for one
// message (512 KiB). The chat opens from the list; the long text shows a
// bounded prefix ending in "…" while "复制" still copies all of it; every
// markup-shaped text shows as typed, in the chat, in the list and on the
// merged record's page.
#include "e2e_fixture.h"

#include "core/storage/user_storage.h"
#include "features/chat/presentation/pages/merger_detail/merger_message_detail_page.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message_rules.h"
#include "platform/chat_sdk/sdk_user.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace velora::test {
namespace {

// The longest text made of `unit` that the service accepts for one message:
// its element, as compact JSON, holds at most 512 KiB.
QString largestText(const QString& unit) {
    constexpr qsizetype kLimit = 512 * 1024;
    const auto bytes = [](const QString& text) {
        return QJsonDocument(QJsonObject{{QStringLiteral("textElem"), QJsonObject{{QStringLiteral("text"), text}}}})
            .toJson(QJsonDocument::Compact)
            .size();
    };
    QString text = unit.repeated(kLimit / unit.toUtf8().size() + 1);
    while (bytes(text) > kLimit) text.chop(std::max<qsizetype>(1, (bytes(text) - kLimit) / 3));
    return text;
}

class HostilePeerE2E : public ClientE2ETest {
protected:
    // Sends `message` from the friend's device to me; its id.
    QString friendSends(SdkResult<SdkMessage> created) {
        EXPECT_TRUE(created.hasData()) << created.desc.toStdString();
        if (!created.hasData()) return {};
        const auto sent = run(other->sdk()->messages().sendMessage(*created.data, me, {}));
        EXPECT_TRUE(sent.hasData()) << sent.desc.toStdString();
        return sent.hasData() ? sent.data->msgID : QString();
    }

    // The text bubble of the message once part of it is in view: a bubble
    // taller than the view is never wholly in it. The wheel brings it in, as
    // a user would.
    TextMessage* textBubbleOf(DesktopChatPage* page, const QString& msgID) {
        QWidget* viewport = page->messageList()->list()->viewport();
        TextMessage* bubble = nullptr;
        const bool reachable = waitUntil([&] {
            QWidget* row = page->messageList()->messageRow(msgID);
            bubble = row ? row->findChild<TextMessage*>() : nullptr;
            if (!bubble || !bubble->isVisible()) return false;
            const QRect shown(bubble->mapTo(viewport, QPoint(0, 0)), bubble->size());
            if (viewport->rect().intersects(shown.adjusted(0, 0, 0, -shown.height() + 40))) return true;
            const QPoint middle = viewport->rect().center();
            const int towardNewest = shown.top() >= viewport->height() ? -120 : 120;
            QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, towardNewest), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            return false;
        }, kStepMs);
        EXPECT_TRUE(reachable) << "no text bubble in view for " << msgID.toStdString();
        return reachable ? bubble : nullptr;
    }

    // Every label in the window showing `text` (or a part of it) shows it as
    // plain text.
    void expectLabelsPlain(QWidget* root, const QString& marker) {
        int seen = 0;
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (!label->isVisible() || !label->text().contains(marker)) continue;
            ++seen;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString() << ": "
                                                           << label->text().left(80).toStdString();
        }
        EXPECT_GT(seen, 0) << "no label shows " << marker.toStdString();
    }

    QString me;
};

TEST_F(HostilePeerE2E, e2eLongAndMarkupTextsFromAPeerShowPlainAndBounded) {
    me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    const QString chat = QStringLiteral("c2c_") + friendId;
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    ASSERT_NO_FATAL_FAILURE(secondDemoAccountOnOtherDevice(friendId));

    // ---- 1. The friend takes a markup name and sends markup, 512 KiB and a merged record.
    const QString hostileName = QStringLiteral("<b>x</b><img src=/etc/passwd>");
    SdkUserFullInfoPatch name;
    name.nickName = hostileName;
    ASSERT_TRUE(run(other->sdk()->base().setSelfInfo(name)).ok());
    const QString markup = QStringLiteral("<b>粗体</b><img src=/etc/passwd>&lt;i&gt; <a href=\"file:///etc\">x</a>");
    const QString longText = largestText(QStringLiteral("很长的消息 example.com/p?q=1 @all <i>x</i> and more words "));
    const QString markupId = friendSends(run(other->sdk()->messages().createTextMessage(markup)));
    const QString longId = friendSends(run(other->sdk()->messages().createTextMessage(longText)));
    ASSERT_FALSE(markupId.isEmpty() || longId.isEmpty());
    const QString recordTitle = QStringLiteral("<b>记录</b><img src=/etc/passwd>&amp;");
    const QString recordId = friendSends(
        run(other->sdk()->messages().createMergerMessage({longId, markupId}, recordTitle, {markup, longText.left(64)})));
    ASSERT_FALSE(recordId.isEmpty());

    // ---- 2. The chat from the list: the long text is a bounded prefix, the markup shows as typed.
    DesktopChatPage* page = openFromList(chat);
    ASSERT_TRUE(page);
    TextMessage* longBubble = textBubbleOf(page, longId);
    ASSERT_TRUE(longBubble);
    const QString shown = longBubble->textView()->document()->toPlainText();
    EXPECT_LE(shown.size(), kMaxShownTextUnits + 1);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
    EXPECT_TRUE(longText.startsWith(shown.chopped(1)));
    TextMessage* markupBubble = textBubbleOf(page, markupId);
    ASSERT_TRUE(markupBubble);
    EXPECT_EQ(markupBubble->textView()->document()->toPlainText(), markup);
    EXPECT_FALSE(markupBubble->textView()->document()->toHtml().contains(QStringLiteral("<img")));
    snapshot(QStringLiteral("hostile-peer-1-chat"));

    // ---- 3. "复制" on the long text copies all of it.
    QGuiApplication::clipboard()->clear();
    longBubble = textBubbleOf(page, longId);
    ASSERT_TRUE(longBubble);
    QTest::mousePress(longBubble->textView(), Qt::RightButton, {}, {8, 8});
    QTest::mouseRelease(longBubble->textView(), Qt::RightButton, {}, {8, 8});
    QWidget* copyEntry = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QWidget* entry : client->engine()->window()->findChildren<QWidget*>(QStringLiteral("menuEntry")))
                if (entry->accessibleName() == QStringLiteral("复制") && entry->isVisible()) copyEntry = entry;
            return copyEntry != nullptr;
        },
        kStepMs));
    QTest::mouseClick(copyEntry, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == longText; }, kStepMs))
        << QGuiApplication::clipboard()->text().size();

    // ---- 4. The friend's markup name shows as typed wherever a label shows it.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (QLabel* label : client->engine()->window()->findChildren<QLabel*>())
                if (label->isVisible() && label->text().contains(QStringLiteral("<img src=/etc/passwd>"))) return true;
            return false;
        },
        kStepMs));
    expectLabelsPlain(client->engine()->window(), QStringLiteral("<img src=/etc/passwd>"));

    // ---- 5. The merged record: its card opens its page, whose title is plain.
    // The record lies below the long text: the wheel goes down to it.
    QWidget* viewport = page->messageList()->list()->viewport();
    QScrollBar* bar = page->messageList()->list()->verticalScrollBar();
    int wheels = 0;
    const bool down = waitUntil([&] {
        QWidget* row = page->messageList()->messageRow(recordId);
        MessageBubble* bubble = row ? row->findChild<MessageBubble*>() : nullptr;
        if (bubble && bubble->bubbleContent() && bubble->bubbleContent()->isVisible() &&
            viewport->rect().contains(
                QRect(bubble->bubbleContent()->mapTo(viewport, QPoint(0, 0)), bubble->bubbleContent()->size())))
            return true;
        const QPoint middle = viewport->rect().center();
        QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        ++wheels;
        return false;
    }, kStepMs);
    ASSERT_TRUE(down) << wheels << " wheels, bar " << bar->value() << " of " << bar->minimum() << ".." << bar->maximum();
    MessageBubble* card = bubbleOf(page, recordId);
    ASSERT_TRUE(card && card->bubbleContent());
    QTest::mouseClick(card->bubbleContent(), Qt::LeftButton, {}, card->bubbleContent()->rect().center());
    MergerMessageDetailPage* record = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            record = qobject_cast<MergerMessageDetailPage*>(client->page());
            return record && record->isVisible() && !record->isLoading();
        },
        kStepMs));
    auto* title = record->findChild<QLabel*>(QStringLiteral("mergerTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), recordTitle);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    ASSERT_TRUE(waitUntil([&] { return record->messages().size() == 2; }, kStepMs));
    for (TextMessage* bubble : record->findChildren<TextMessage*>())
        EXPECT_LE(bubble->textView()->document()->characterCount(), kMaxShownTextUnits + 2);
    snapshot(QStringLiteral("hostile-peer-3-record"));
}

}  // namespace
}  // namespace velora::test
