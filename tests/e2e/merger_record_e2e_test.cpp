// The merged-record page end to end: a friend's messages (through the control
// API) merged into a record that holds another record, the page opened by a
// click on the record in the chat, the inner record opened and left with the
// back arrow, part of a text row selected with the mouse and copied, and the
// row reported through its menu.
#include "e2e_fixture.h"

#include "features/chat/presentation/pages/merger_detail/merger_message_detail_page.h"
#include "features/chat/presentation/widgets/complaint/desktop_complaint_dialog.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/router/router.h"
#include "shared/widgets/positioned_list/positioned_list.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>

namespace velora::test {
namespace {

class MergerRecordE2E : public ClientE2ETest {
protected:
    // A text from the friend to me; its id.
    QString friendSays(const QString& text) {
        const Answer sent = control(QStringLiteral("/messages"),
                                    {{QStringLiteral("sender"), friendId},
                                     {QStringLiteral("receiver"), me},
                                     {QStringLiteral("elemType"), SDK_ELEM_TYPE_TEXT},
                                     {QStringLiteral("element"), QJsonObject{{QStringLiteral("text"), text}}}});
        EXPECT_TRUE(sent.ok()) << sent.msg().toStdString();
        return sent.object().value("msgID").toString();
    }

    // Merges `ids` (newest first) into a record sent to the friend; its id.
    QString merge(const QStringList& ids, const QString& title) {
        const auto merger = run(ChatSdk::instance().messages().createMergerMessage(ids, title, {title}));
        EXPECT_TRUE(merger.hasData()) << merger.desc.toStdString();
        if (!merger.hasData()) return {};
        const auto sent = run(ChatSdk::instance().messages().sendMessage(*merger.data, friendId, {}));
        EXPECT_TRUE(sent.hasData()) << sent.desc.toStdString();
        return sent.hasData() ? sent.data->msgID : QString();
    }

    MergerMessageDetailPage* awaitLoadedPage(const QString& title) {
        MergerMessageDetailPage* page = nullptr;
        const bool loaded = waitUntil(
            [&] {
                page = qobject_cast<MergerMessageDetailPage*>(client->page());
                return page && page->title() == title && page->isVisible() && !page->isLoading();
            },
            kStepMs);
        EXPECT_TRUE(loaded) << "at " << client->location().toStdString();
        if (loaded) QCoreApplication::processEvents();
        return loaded ? page : nullptr;
    }

    static MessageBubble* rowOf(MergerMessageDetailPage* page, int type) {
        for (int r = 0; r < page->messages().size(); ++r)
            if (page->messages()[r].type() == type) return qobject_cast<MessageBubble*>(page->list()->rowWidget(r));
        return nullptr;
    }

    // A right click on `view` through the window, then a click on the menu entry `label`.
    void pickFromMenuOf(QWidget* view, const QString& label) {
        clickThroughWindow(view, Qt::RightButton, QPoint(8, view->height() / 2));
        QWidget* entry = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                for (QWidget* e : client->engine()->window()->findChildren<QWidget*>(QStringLiteral("menuEntry")))
                    if (e->accessibleName() == label && e->isVisible()) entry = e;
                return entry != nullptr;
            },
            kStepMs))
            << "no \"" << label.toStdString() << "\" in the menu";
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    }

    QString me;
    QString friendId;
};

TEST_F(MergerRecordE2E, e2eOpenANestedRecordGoBackAndReportARow) {
    me = imUserOf(QStringLiteral("13800000001"));
    friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_FALSE(me.isEmpty());
    ASSERT_FALSE(friendId.isEmpty());
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());

    // ---- 1. The friend's messages, merged into an inner and an outer record.
    const QString a = friendSays(QStringLiteral("第一条"));
    const QString b = friendSays(QStringLiteral("第二条"));
    const QString c = friendSays(QStringLiteral("外层的文字"));
    ASSERT_FALSE(a.isEmpty() || b.isEmpty() || c.isEmpty());
    const QString inner = merge({b, a}, QStringLiteral("内层记录"));
    ASSERT_FALSE(inner.isEmpty());
    const QString outer = merge({c, inner}, QStringLiteral("外层记录"));
    ASSERT_FALSE(outer.isEmpty());

    // ---- 2. The chat with the friend from the list; a click on the record's bubble opens its page.
    DesktopChatPage* chat = openFromList(QStringLiteral("c2c_") + friendId);
    ASSERT_TRUE(chat);
    MessageBubble* record = bubbleOf(chat, outer);
    ASSERT_TRUE(record);
    clickThroughWindow(record->bubbleContent());
    MergerMessageDetailPage* page = awaitLoadedPage(QStringLiteral("外层记录"));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->bodyName(), QStringLiteral("list"));
    ASSERT_EQ(page->messages().size(), 2);
    snapshot(QStringLiteral("merger_record_page"));

    // ---- 3. The nested card opens the inner record; the arrow comes back.
    MessageBubble* card = rowOf(page, 10);
    ASSERT_TRUE(card && card->bubbleContent());
    QTest::mouseClick(card->bubbleContent(), Qt::LeftButton, {}, card->bubbleContent()->rect().center());
    MergerMessageDetailPage* second = awaitLoadedPage(QStringLiteral("内层记录"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->messages().size(), 2);
    clickOn(second->backButton());
    ASSERT_TRUE(waitUntil([&] { return client->page() == page && page->isVisible(); }, kStepMs));

    // ---- 4. Part of the text row dragged over with the mouse, "复制" in its menu: only that part.
    MessageBubble* text = rowOf(page, 1);
    ASSERT_TRUE(text);
    auto* bubble = text->findChild<TextMessage*>();
    ASSERT_TRUE(bubble);
    const QString part = dragOverTheFirstHalf(bubble->textView());
    ASSERT_FALSE(part.isEmpty());
    EXPECT_TRUE(QStringLiteral("外层的文字").startsWith(part) && part != QStringLiteral("外层的文字")) << part.toStdString();
    QGuiApplication::clipboard()->clear();
    ASSERT_NO_FATAL_FAILURE(pickFromMenuOf(bubble->textView(), QStringLiteral("复制")));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == part; }, kStepMs))
        << "copied: " << QGuiApplication::clipboard()->text().toStdString();

    // ---- 5. A right click on the text row, "投诉", a reason and the submit.
    ASSERT_NO_FATAL_FAILURE(pickFromMenuOf(bubble->textView(), QStringLiteral("投诉")));
    DesktopComplaintDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] { return (dialog = client->engine()->window()->findChild<DesktopComplaintDialog*>()) && dialog->isVisible(); },
        kStepMs));
    snapshot(QStringLiteral("merger_record_report"));
    clickOn(dialog->chip(DesktopComplaintDialog::Reason::spam));
    const int mark = toasts->shown().size();
    clickOn(dialog->submitButton());

    // ---- 6. The thanks.
    ASSERT_TRUE(awaitToast(QStringLiteral("投诉已提交，感谢您的反馈"), mark));
}

}  // namespace
}  // namespace velora::test
