// The rules of the conversation rows, the diffed list model, the list view and
// the one-row edits the list's holder describes to it.
#include "features/chat/presentation/widgets/shared_widgets/message_action_menu.h"
#include "features/conversation/presentation/providers/conversation_order.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "features/conversation/presentation/widgets/conversation_list_model.h"
#include "features/conversation/presentation/widgets/conversation_list_view.h"
#include "features/conversation/presentation/widgets/desktop_conversation_item.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/clock/clock.h"
#include "shared/widgets/network_image_cache.h"

#include "../shell/image_server.h"
#include "hostile_media_server.h"
#include "chat_core_harness.h"
#include "conversation_fixture.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QImage>
#include <QRegion>
#include <QScrollBar>
#include <QListView>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringList>
#include <QTest>

namespace velora::test {
namespace {

using Kind = ConversationRowMenuEntry::Kind;

// The id doubles as the shown name and is part of the last message, so an expected text follows
// from the id alone: row "c" previews as "last of c". Type c2c is an ordinary chat, and tests that
// need a notices row set the type afterwards.
Conversation row(const QString& id, int unread = 0) {
    Conversation c;
    c.conversationID = id;
    c.type = QStringLiteral("c2c");
    c.showName = id;
    c.unreadCount = unread;
    c.lastMessage = ConversationLastMessage{QStringLiteral("last of ") + id};
    return c;
}

// The ids run from c0 to c(n-1). Two calls with the same n give equal lists, so a test can build
// the list it edits from a second call instead of copying the first.
QList<Conversation> rows(int n) {
    QList<Conversation> list;
    for (int i = 0; i < n; ++i) list.append(row(QStringLiteral("c%1").arg(i)));
    return list;
}

// The row that stands for further pages has no conversation behind it, so conversationAt gives
// null there and it is skipped. A model of 51 rows with that row at its end therefore yields 50
// ids, which compare directly with the ids of the plain list.
QStringList idsOf(const ConversationListModel& model) {
    QStringList ids;
    for (int i = 0; i < model.rowCount(); ++i)
        if (const Conversation* c = model.conversationAt(i)) ids << c->conversationID;
    return ids;
}

QStringList idsOf(const QList<Conversation>& list) {
    QStringList ids;
    for (const Conversation& c : list) ids << c.conversationID;
    return ids;
}

// The expected offsets fit (index - 2.5) * 67 * scale, held at zero or above, with a scale under 1
// counted as 1. Index 2 would give -33.5 and so becomes 0, while index 3 gives half a row, 33.5.
TEST(ConversationRowsTest, FocusOffsetAndSizesFollowTheFontScaleNeverBelowOne) {
    EXPECT_DOUBLE_EQ(conversationFocusOffset(2, 1.0), 0);
    EXPECT_DOUBLE_EQ(conversationFocusOffset(0, 1.0), 0);
    EXPECT_DOUBLE_EQ(conversationFocusOffset(3, 1.0), 33.5);
    // The offset uses the unrounded row height: 7.5 * 80.4 is 603, where the rounded height of 80
    // would give 600. The product is not exact in binary, hence the tolerance.
    EXPECT_NEAR(conversationFocusOffset(10, 1.2), 603, 1e-9);
    EXPECT_DOUBLE_EQ(conversationFocusOffset(10, 0.8), 7.5 * 67);
    // A scale of 0.8 gives the same sizes as 1.0, since rows do not shrink. Going up, sizes are
    // whole pixels: 67 * 1.2 = 80.4 becomes 80 and 46 * 1.2 = 55.2 becomes 55.
    const ConversationRowMetrics small = ConversationRowMetrics::forScale(0.8);
    EXPECT_EQ(small.rowHeight, 67);
    EXPECT_EQ(small.avatar, 46);
    const ConversationRowMetrics large = ConversationRowMetrics::forScale(1.2);
    EXPECT_EQ(large.rowHeight, 80);
    EXPECT_EQ(large.avatar, 55);
}

TEST(ConversationRowsTest, RowMenuStaysInsideTheWindowCountingTheDividerAs16) {
    const QSize window(400, 600);
    const auto normal = conversationRowMenuEntries(row(QStringLiteral("c")));
    // Assumed height: three entries of 48 and one divider of 16.
    const QPoint corner = conversationRowMenuPosition({395, 590}, window, normal);
    // The pointer at (395, 590) leaves no room to the right or below, so the menu, 150 wide and
    // 160 high, is pushed back until 8 pixels remain to each edge. That gives (242, 432).
    EXPECT_EQ(corner, QPoint(400 - 150 - 8, 600 - 160 - 8));
    // With enough room the corner is the pointer position itself, with no margin or offset added.
    EXPECT_EQ(conversationRowMenuPosition({20, 30}, window, normal), QPoint(20, 30));
    // A window too small for the menu still keeps it 8 from the top left.
    EXPECT_EQ(conversationRowMenuPosition({50, 50}, QSize(100, 100), normal), QPoint(8, 8));

    Conversation notices = row(QStringLiteral("system_notifications"));
    notices.type = QStringLiteral("system");
    // The notices row can be neither pinned nor muted, so just the divider and the delete entry
    // remain. The divider is kept although it then comes first, and callers must not take entry 0
    // for an action.
    const auto onlyDelete = conversationRowMenuEntries(notices);
    ASSERT_EQ(onlyDelete.size(), 2);
    EXPECT_EQ(onlyDelete[0].kind, Kind::divider);
    EXPECT_EQ(onlyDelete[1].label, QStringLiteral("删除"));
    // The height is taken from the entries passed in: one of 48 and a divider of 16 make 64, so
    // the top lands at 528 rather than at the 432 of the full menu.
    EXPECT_EQ(conversationRowMenuPosition({395, 590}, window, onlyDelete).y(), 600 - 64 - 8);
}

// Each of the first two labels names the action that a click would perform, not the present state:
// a pinned row offers to unpin and a muted one offers to turn notifications on. The order is pin,
// mute, divider, remove.
TEST(ConversationRowsTest, MenuLabelsFollowPinAndMute) {
    Conversation c = row(QStringLiteral("c"));
    c.isPinned = true;
    c.isMuted = true;
    const auto entries = conversationRowMenuEntries(c);
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].label, QStringLiteral("取消置顶"));
    EXPECT_EQ(entries[1].label, QStringLiteral("打开通知"));
    EXPECT_EQ(entries[2].kind, Kind::divider);
    EXPECT_EQ(entries[3].kind, Kind::remove);
    const auto plain = conversationRowMenuEntries(row(QStringLiteral("d")));
    EXPECT_EQ(plain[0].label, QStringLiteral("置顶"));
    EXPECT_EQ(plain[1].label, QStringLiteral("关闭通知"));
}

TEST(ConversationRowsTest, SecondLineShowsTheDraftInRedUnlessTheRowIsSelected) {
    Conversation c = row(QStringLiteral("c"));
    c.draftText = QStringLiteral("half written");
    c.draftTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    // The two flags after the conversation are selected and hovered, in that order.
    const ConversationRowLook draft = conversationRowLook(c, false, false);
    EXPECT_EQ(draft.preview, QStringLiteral("[草稿] half written"));
    EXPECT_EQ(draft.previewColor, QColor(0xED, 0x3D, 0x3D));

    // Selected and hovered together: selection decides the colours, and the draft gives way to the
    // last message, since the open conversation shows its second line without the draft mark.
    const ConversationRowLook selected = conversationRowLook(c, true, true);
    EXPECT_EQ(selected.preview, QStringLiteral("last of c"));
    EXPECT_EQ(selected.previewColor, QColor(Qt::white));
    EXPECT_EQ(selected.nameColor, QColor(Qt::white));
    EXPECT_EQ(selected.background, QColor(0x3D, 0x8F, 0xED));

    // The draft is still set here. A selected row without a last message shows an empty second
    // line and does not fall back to the draft.
    c.lastMessage.reset();
    EXPECT_EQ(conversationRowLook(c, true, false).preview, QString());
    const ConversationRowLook plain = conversationRowLook(row(QStringLiteral("p")), false, false);
    EXPECT_EQ(plain.previewColor, QColor(0xB2, 0xB2, 0xB2));
    // An invalid colour means that the row has no background of its own, as for a row that is
    // neither selected, hovered nor pinned.
    EXPECT_FALSE(plain.background.isValid());
}

// A carriage return followed by a line feed counts as one break and gives one space, while two
// line feeds give two. Nothing is trimmed, so "\n\nx\n" becomes two spaces, x and one space.
TEST(ConversationRowsTest, TheLastMessageShowsOnOneLineWithEachBreakAsASpace) {
    const QString crlf = QStringLiteral("one\r\ntwo");
    struct Case {
        QString text;
        QString shown;
    };
    // The long case strings together the rarer breaks: carriage return, vertical tab, form feed,
    // the Unicode line and paragraph separators and the next-line character. A rule that replaced
    // line feeds alone would fail on it.
    const QList<Case> cases{
        {QStringLiteral("one\ntwo"), QStringLiteral("one two")},
        {crlf, QStringLiteral("one two")},
        {QStringLiteral("a\rb\vc\fd") + QChar(0x2028) + QStringLiteral("e") + QChar(0x2029) + QStringLiteral("f") +
             QChar(0x0085) + QStringLiteral("g"),
         QStringLiteral("a b c d e f g")},
        {QStringLiteral("\n\nx\n"), QStringLiteral("  x ")},
        {QStringLiteral("plain"), QStringLiteral("plain")},
    };
    for (const Case& k : cases) {
        Conversation c = row(QStringLiteral("c"));
        c.lastMessage->title = k.text;
        EXPECT_EQ(conversationRowLook(c, false, false).preview, k.shown) << k.text.toStdString();
        // The selected row takes the same text path, so the breaks must be gone there as well.
        EXPECT_EQ(conversationRowLook(c, true, false).preview, k.shown) << k.text.toStdString();
        c.draftText = k.text;
        c.draftTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
        // With a draft the line carries the draft mark in front, so only the absence of a line
        // feed is checked here and not the whole text.
        EXPECT_FALSE(conversationRowLook(c, false, false).preview.contains(QLatin1Char('\n')));
    }
}

// Laying out half a million characters for one line would make each repaint slow, so the preview
// is cut before it is measured. The bound of 257 leaves room for 256 characters of the text and
// the ellipsis.
TEST(ConversationRowsTest, SecondLineMeasuresABoundedPrefixOfALongText) {
    Conversation c = row(QStringLiteral("c"));
    c.lastMessage->title = QString(512 * 1024, QLatin1Char('z'));
    for (const bool selected : {false, true}) {
        const QString preview = conversationRowLook(c, selected, false).preview;
        EXPECT_LE(preview.size(), 257);
        EXPECT_TRUE(preview.endsWith(QStringLiteral("…")));
        // Without its final ellipsis the preview must be a true prefix of the message, which shows
        // that the cut drops the tail and alters nothing before it.
        EXPECT_TRUE(c.lastMessage->title.startsWith(preview.chopped(1)));
    }
}

// The row stays pinned throughout while hover and then selection are added, so each check shows
// the stronger state covering the weaker ones.
TEST(ConversationRowsTest, BackgroundPrefersSelectedThenHoveredThenPinned) {
    Conversation c = row(QStringLiteral("c"));
    c.isPinned = true;
    EXPECT_EQ(conversationRowLook(c, false, false).background, QColor(0xE3, 0xE4, 0xE5));
    EXPECT_EQ(conversationRowLook(c, false, true).background, QColor(0xD3, 0xD3, 0xD3));
    EXPECT_EQ(conversationRowLook(c, true, true).background, QColor(0x3D, 0x8F, 0xED));
}

TEST(ConversationRowsTest, AtBadgeTellsMeFromEverybody) {
    struct Case {
        std::optional<int> group;
        std::optional<int> local;
        QString badge;
    };
    // Group values 1 and 3 point at the user and 2 at everybody. A local value of 0 turns the
    // badge into the one for the user, even over a group value of 2, and works without a group
    // value too. With neither set there is no badge.
    const QList<Case> cases{{1, {}, QStringLiteral("@我")},   {3, {}, QStringLiteral("@我")},
                            {2, {}, QStringLiteral("@全体")}, {2, 0, QStringLiteral("@我")},
                            {{}, 0, QStringLiteral("@我")},   {{}, {}, QString()}};
    for (const Case& k : cases) {
        Conversation c = row(QStringLiteral("g"));
        c.groupAtType = k.group;
        c.localAtType = k.local;
        // The failure message prints the group value, or -1 for the cases that have none.
        EXPECT_EQ(conversationRowLook(c, false, false).atBadge, k.badge) << k.group.value_or(-1);
    }
}

// Muting changes two things that exclude each other here: with unread messages the badge turns
// grey and no bell shows, and with none the badge is empty and the crossed bell takes its part.
TEST(ConversationRowsTest, BadgeCapsAt99AndGoesGreyWhenMuted) {
    Conversation c = row(QStringLiteral("c"), 120);
    // An unread count of 120 is over the cap and becomes "99+" in the red of an unmuted row.
    ConversationRowLook look = conversationRowLook(c, false, false);
    EXPECT_EQ(look.badgeText, QStringLiteral("99+"));
    EXPECT_EQ(look.badgeColor, QColor(0xB3, 0x26, 0x1E));
    EXPECT_FALSE(look.bellOff);

    c.isMuted = true;
    c.unreadCount = 5;
    look = conversationRowLook(c, false, false);
    EXPECT_EQ(look.badgeText, QStringLiteral("5"));
    EXPECT_EQ(look.badgeColor, QColor(0x9E, 0x9E, 0x9E));
    EXPECT_FALSE(look.bellOff);

    c.unreadCount = 0;
    look = conversationRowLook(c, false, false);
    EXPECT_TRUE(look.badgeText.isEmpty());
    EXPECT_TRUE(look.bellOff);
}

TEST(ConversationRowsTest, AFinishedPictureRepaintsItsRowAndAFailedOneIsNotAskedAgain) {
    QTemporaryDir dir;
    ImageServer server;
    // The picture has the size of the avatar at scale 1, so a filled avatar is red at its centre.
    server.answer(QStringLiteral("/face.png"), {200, ImageServer::png(QSize(46, 46), Qt::red)});
    // The cache is declared before the view because the delegate, a child of the view, holds a
    // pointer to it. Locals are destroyed in reverse order, so the view and its delegate go first.
    NetworkImageCache cache(dir.filePath(QStringLiteral("images")));
    QListView view;
    ConversationListModel model;
    auto* rows = new DesktopConversationItem(&view, &cache);
    // This connection carries the repaint: the delegate reports a loaded picture, the model
    // answers with dataChanged for the rows concerned, and the view draws them again. Without it
    // the picture would arrive and stay unseen until some other repaint.
    QObject::connect(rows, &DesktopConversationItem::pictureLoaded, &model, &ConversationListModel::refreshFace);
    view.setModel(&model);
    view.setItemDelegate(rows);
    view.resize(300, 200);
    Conversation withFace = row(QStringLiteral("a"));
    withFace.faceUrl = server.url(QStringLiteral("/face.png"));
    Conversation broken = row(QStringLiteral("b"));
    broken.faceUrl = server.url(QStringLiteral("/missing.png"));
    model.setConversations({withFace, broken}, false);
    view.show();

    QSignalSpy repainted(&model, &QAbstractItemModel::dataChanged);
    // Grabbing draws the rows at once, without waiting for the window system, and drawing is what
    // brings the faces into play.
    view.grab();
    ASSERT_TRUE(waitUntil([&] { return repainted.count() > 0; }));
    EXPECT_EQ(repainted[0][0].toModelIndex().row(), 0);
    const QRect avatar = rows->avatarRect(view.visualRect(model.index(0)));
    EXPECT_EQ(view.grab().toImage().pixelColor(avatar.center()), QColor(Qt::red));
    // Three more repaints, then 200 ms with a condition that is never met. The wait keeps events
    // running, so a repeated request would reach the server before the counts are read.
    for (int i = 0; i < 3; ++i) view.grab();
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(server.count(QStringLiteral("/missing.png")), 1);
    EXPECT_EQ(server.count(QStringLiteral("/face.png")), 1);
}

// A row wants the load of the face it shows, and only while it shows it: a
// face replaced lets the load of the one before go, and so do the row
// leaving the view, the list hiding and the model's reset. So a face coming
// into view is fetched at once, however many faces a peer set before.
TEST(ConversationRowsTest, ARowWantsTheFaceItShowsOnlyWhileItShowsIt) {
    QTemporaryDir dir;
    NetworkImageCache cache(dir.filePath(QStringLiteral("images")));
    // More faces than the downloads that run at once, each on a host of its
    // own that trickles: a download wanted runs until its time is out.
    constexpr int kFaces = NetworkImageCache::kMaxRunningDownloads + 2;
    std::vector<std::unique_ptr<TricklingMediaServer>> hosts;
    // The loop runs to kFaces inclusive, so there is one host more than the first row uses. The
    // last host serves the second row's face later on.
    for (int i = 0; i <= kFaces; ++i)
        hosts.push_back(std::make_unique<TricklingMediaServer>(16, std::chrono::milliseconds(20), loopbackHost(i)));
    // The connections open across the hosts are the measure used below: a face let go must close
    // its connection, though the trickling answer is far from finished.
    const auto open = [&] {
        int total = 0;
        for (const auto& host : hosts) total += host->openConnections();
        return total;
    };
    const auto face = [&](int i) { return hosts[size_t(i)]->url(QStringLiteral("/face.jpg")); };

    QListView view;
    ConversationListModel model;
    view.setModel(&model);
    view.setItemDelegate(new DesktopConversationItem(&view, &cache));
    view.resize(300, 200);
    // Thirty rows of 67 pixels are far taller than the view of 200, so scrolling to the bottom
    // takes the first two rows fully out of sight.
    QList<Conversation> list = rows(30);
    model.setConversations(list, false);
    view.show();

    // ---- The first row's face replaced one after the other.
    for (int i = 0; i < kFaces; ++i) {
        list[0].faceUrl = face(i);
        // The ids stay the same, so only the row's data changes and the model is not reset. The
        // load of the old face must end through that change alone.
        model.setConversations(list, false);
        // There are two more faces than download slots. If replaced faces kept their slots, the
        // last ones would wait in the queue, their hosts would see no request in time, and this
        // would fail.
        ASSERT_TRUE(waitUntil([&] { return hosts[size_t(i)]->requests() == 1; })) << "face " << i;
    }
    // Closing takes a moment after the last replacement, so the test waits until one connection is
    // left and then checks that it is the one of the newest face.
    ASSERT_TRUE(waitUntil([&] { return open() == 1; })) << open() << " connections open";
    EXPECT_EQ(hosts[size_t(kFaces - 1)]->openConnections(), 1);

    // ---- Another row's new face is fetched at once.
    list[1].faceUrl = face(kFaces);
    model.setConversations(list, false);
    EXPECT_TRUE(waitUntil([&] { return hosts[size_t(kFaces)]->requests() == 1; }));

    // ---- Out of the view, in again, the list hidden, shown, and reset to other rows.
    view.scrollToBottom();
    ASSERT_TRUE(waitUntil([&] { return open() == 0; })) << open() << " connections open once out of the view";
    // Each of the two hosts has been asked once by now, so the sum is 2. Coming back into view
    // adds a request for each, making 4, and showing the list again makes 6.
    const auto requested = [&] { return hosts[size_t(kFaces - 1)]->requests() + hosts[size_t(kFaces)]->requests(); };
    view.scrollToTop();
    ASSERT_TRUE(waitUntil([&] { return requested() == 4; }));
    view.hide();
    ASSERT_TRUE(waitUntil([&] { return open() == 0; })) << open() << " connections open once hidden";
    view.show();
    ASSERT_TRUE(waitUntil([&] { return requested() == 6; }));
    QList<Conversation> others = rows(30);
    // With a suffix on each id no row is shared with the old list, which makes the model reset.
    // The new rows have no faces, so no connection may stay open.
    for (Conversation& c : others) c.conversationID += QStringLiteral("-other");
    model.setConversations(others, false);
    EXPECT_TRUE(waitUntil([&] { return open() == 0; })) << open() << " connections open once reset";
}

// The samples are taken at mid height, 2 pixels inside each side of the avatar. That is a little
// way into the gradient, so the colours are compared with a tolerance and not exactly.
TEST(ConversationRowsTest, NoticesRowShowsTheOrangeGradientSquare) {
    QListView view;
    ConversationListModel model;
    auto* rows = new DesktopConversationItem(&view);
    view.setModel(&model);
    view.setItemDelegate(rows);
    view.resize(300, 200);
    Conversation notices = row(QStringLiteral("system_notifications"));
    notices.type = QStringLiteral("system");
    model.setConversations({notices}, false);
    view.show();
    const QImage shot = view.viewport()->grab().toImage();
    const QRect avatar = rows->avatarRect(view.visualRect(model.index(0)));
    const QColor left = shot.pixelColor(avatar.left() + 2, avatar.center().y());
    const QColor right = shot.pixelColor(avatar.right() - 2, avatar.center().y());
    EXPECT_NEAR(left.red(), 0xFF, 2);
    EXPECT_NEAR(left.green(), 0x6B, 6);
    EXPECT_NEAR(right.green(), 0xA0, 6);
    EXPECT_NEAR(right.blue(), 0x7A, 6);
    EXPECT_TRUE(conversationRowLook(notices, false, false).notices);
}

// Rows keep their laid-out texts between repaints: a row whose name, last
// message, time, width or font scale changed looks as a list drawn afresh
// shows it.
TEST(ConversationRowsTest, ARowWhoseTextsChangedIsDrawnAsAFreshListDrawsIt) {
    // One list with its own model and delegate. The test holds one that lived through the change
    // beside one built from the changed data, and any text kept too long shows up as a difference
    // between their pictures.
    struct Shown {
        QListView view;
        ConversationListModel model;
        // The view owns the delegate. Members are initialised in the order they are declared, so
        // the view must stay above this one, which takes its address.
        DesktopConversationItem* rows = new DesktopConversationItem(&view);
        Shown(const QList<Conversation>& list, QSize size, double scale) {
            view.setModel(&model);
            view.setItemDelegate(rows);
            rows->setScale(scale);
            view.resize(size);
            model.setConversations(list, false);
            view.show();
        }
        // Applies the change to the list that is already showing. Scale and size are set before
        // the conversations, and the closing layout makes the view ask for row heights again,
        // which a scale change alters.
        void show(const QList<Conversation>& list, QSize size, double scale) {
            rows->setScale(scale);
            view.resize(size);
            model.setConversations(list, false);
            view.doItemsLayout();  // as the page does on a new scale
        }
        QImage shot() { return view.viewport()->grab().toImage(); }
    };
    Conversation first = row(QStringLiteral("a"), 2);
    // The name carries markup characters and is too long for the row, so the comparison covers
    // both special characters and a shortened text.
    first.showName = QStringLiteral("<b>Alice</b> & a rather long name that does not fit");
    first.lastMessageTime = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const QList<Conversation> before{first, row(QStringLiteral("b"))};
    const QSize size(300, 200);

    struct Case {
        const char* change;
        std::function<void(Conversation&)> edit;
        QSize size;
        double scale;
    };
    // Each case changes one thing only, so a failure names what the kept texts were not checked
    // against. The last two leave the conversation alone and change just the room or the scale it
    // is drawn with.
    const QList<Case> cases{
        {"name", [](Conversation& c) { c.showName = QStringLiteral("Bob"); }, size, 1.0},
        {"last message", [](Conversation& c) { c.lastMessage = ConversationLastMessage{QStringLiteral("<i>x</i>")}; },
         size, 1.0},
        {"time", [](Conversation& c) { c.lastMessageTime = c.lastMessageTime->addDays(-400); }, size, 1.0},
        {"width", [](Conversation&) {}, QSize(220, 200), 1.0},
        {"font scale", [](Conversation&) {}, size, 1.3},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.change);
        Shown kept(before, size, 1.0);
        // This first picture also makes the delegate lay out and keep the old texts. Without it
        // nothing would be kept, and the later comparison would prove nothing.
        const QImage old = kept.shot();
        QList<Conversation> after = before;
        one.edit(after[0]);
        kept.show(after, one.size, one.scale);
        Shown fresh(after, one.size, one.scale);
        const QImage shown = kept.shot();
        EXPECT_EQ(shown, fresh.shot());
        // Guards the test itself: a change that left the picture as it was would let the
        // comparison above pass with stale texts.
        EXPECT_NE(shown, old);
    }
}

TEST(MessageMenuManagerTest, CloseFromOutsideSparesAMenuShownUnderHalfASecondAgo) {
    // Time stands still except where the test advances it, so the limit can be checked to the
    // millisecond.
    ScopedVirtualClock clock;
    QWidget window;
    auto* child = new QWidget(&window);
    MessageMenuManager* menus = MessageMenuManager::of(child);
    EXPECT_EQ(menus, MessageMenuManager::of(&window));  // one record per window
    menus->closeCurrentMenu();                          // none open: nothing
    QStringList closed;
    menus->registerMenu(child, [&] { closed << QStringLiteral("first"); });
    // Registering is not held back by the grace time: the second menu runs the first one's
    // callback at once, and its own callback is kept for later.
    menus->registerMenu(child, [&] { closed << QStringLiteral("second"); });
    EXPECT_EQ(closed, QStringList{QStringLiteral("first")});  // a new menu closes the old one
    menus->markMenuShown();
    // One millisecond before the limit the call is ignored and the menu stays open. At exactly
    // kGraceMs it closes, so the limit itself already counts as late enough.
    clock->advance(std::chrono::milliseconds(MessageMenuManager::kGraceMs - 1));
    menus->closeCurrentMenu();
    EXPECT_TRUE(menus->hasOpenMenu());
    clock->advance(std::chrono::milliseconds(1));
    menus->closeCurrentMenu();
    EXPECT_FALSE(menus->hasOpenMenu());
    EXPECT_EQ(closed.last(), QStringLiteral("second"));
    // Closing again must not run the callback a second time, so the list of closed menus keeps its
    // two entries.
    menus->closeCurrentMenu();
    EXPECT_EQ(closed.size(), 2);
}

// ---------------------------------------------------------------- model

TEST(ConversationListModelTest, OneNewMessageMovesOneRowWithoutAReset) {
    ConversationListModel model;
    model.setConversations(rows(50), true);
    // The tester checks the model's structure on each signal and aborts on a breach, such as a
    // move announced with wrong rows. It is attached after the first fill, so it follows only the
    // update under test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The last row, c49, gets an unread message and goes to the top, as when a message arrives in
    // the oldest conversation.
    QList<Conversation> next = rows(50);
    Conversation newest = next.takeLast();
    newest.unreadCount = 1;
    next.prepend(newest);
    model.setConversations(next, true);

    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    // One dataChanged for row 0 alone: the other 49 rows only shifted, which the move already
    // tells the view, so none of them may be reported as changed.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 0);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 0);
    EXPECT_EQ(idsOf(model), idsOf(next));
    EXPECT_EQ(model.rowCount(), 51);  // with the "more pages" row
}

TEST(ConversationListModelTest, RowsMovingDownInsertedAndRemovedTakeOneStepEach) {
    ConversationListModel model;
    model.setConversations(rows(20), false);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    QList<Conversation> next = rows(20);
    // The indexes follow one another. Moving c0 down leaves c1 in front, so index 5 is then c6,
    // and the new row ends up between c3 and c4.
    next.move(0, 12);                            // unpinned: goes down
    next.removeAt(5);                            // deleted
    next.insert(3, row(QStringLiteral("new")));  // a new conversation
    model.setConversations(next, false);

    // The rows that c0 passed each shift up by one, but only c0 may be reported as moved. A
    // comparison by index alone would see many moves.
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(idsOf(model), idsOf(next));
}

TEST(ConversationListModelTest, AnyChangeEndsInTheNewOrderAndMostIdsChangingResets) {
    ConversationListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The seed is fixed, so a failing round comes up again at the same place on the next run.
    QRandomGenerator random(7);
    QList<Conversation> list = rows(60);
    // New ids count on from 60 and are never reused, so a removed conversation cannot come back
    // and ids stay unique, as a diff by id needs.
    int next = 60;
    for (int round = 0; round < 200; ++round) {
        const int edits = int(random.bounded(1, 6));
        for (int e = 0; e < edits; ++e) {
            const int kind = int(random.bounded(3));
            if (kind == 0 && !list.isEmpty()) list.removeAt(random.bounded(list.size()));
            // The bound is one past the last index so that a row can also be appended at the end
            // or put into an empty list.
            if (kind == 1) list.insert(random.bounded(list.size() + 1), row(QStringLiteral("c%1").arg(next++)));
            if (kind == 2 && list.size() > 1) list.move(random.bounded(list.size()), random.bounded(list.size()));
        }
        // The flag for further pages alternates between rounds, so the extra last row comes and
        // goes along with the edits and its insertion and removal are checked as well.
        model.setConversations(list, round % 2 == 0);
        ASSERT_EQ(idsOf(model), idsOf(list)) << "round " << round;
        ASSERT_EQ(model.rowCount(), list.size() + (round % 2 == 0 ? 1 : 0));
    }

    // None of the x ids occurs in the old list. Moving row by row would save nothing then, and the
    // model is expected to reset exactly once.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QList<Conversation> other;
    for (int i = 0; i < 100; ++i) other.append(row(QStringLiteral("x%1").arg(i)));
    model.setConversations(other, false);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(idsOf(model), idsOf(other));
}

TEST(ConversationListModelTest, AKnownOneRowEditShiftsTheRowsBetweenWithoutMovingOrLayingOutRows) {
    struct Case {
        const char* what;
        qsizetype from;
        qsizetype to;
        bool fits;  // the edit describes the new list
    };
    // A from equal to the old size, 50 here, stands for a new row. The destination is the index
    // after the row has been taken out, so 3 to 10 puts the row at index 10 of the finished list.
    const Case cases[] = {
        {"the bottom row to the top", 49, 0, true},  {"a row going down", 3, 10, true},
        {"a row changed in place", 5, 5, true},      {"a new row", 50, 2, true},
        {"an edit naming another row", 7, 0, false}, {"an edit past the end", 60, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConversationListModel model;
        model.setConversations(rows(50), true);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        QList<Conversation> next = rows(50);
        // For the misfit cases the list really changes two rows further on than the edit says.
        // With a from of 7 it is row 9 that moves, and with 60 the index is past the end, so a new
        // row is put in.
        const qsizetype source = c.fits ? c.from : c.from + 2;
        Conversation edited = source < next.size() ? next.takeAt(source) : row(QStringLiteral("new"));
        edited.unreadCount = 7;
        next.insert(c.to, edited);
        model.setConversations(next, true, {c.from, c.to});

        EXPECT_EQ(idsOf(model), idsOf(next));
        // Whether or not the edit fits, the model must end with the right rows and data: a wrong
        // hint may cost speed but not correctness.
        EXPECT_EQ(model.conversationAt(int(c.to))->unreadCount, 7);
        EXPECT_EQ(model.rowCount(), next.size() + 1);
        if (!c.fits) continue;  // diffed as a whole
        EXPECT_EQ(moved.count(), 0);
        EXPECT_EQ(layout.count(), 0);
        EXPECT_EQ(reset.count(), 0);
        // The shift is reported as one changed range from the upper to the lower of both places:
        // 49 to 0 gives rows 0 to 49, and 3 to 10 gives rows 3 to 10. A new row is left out, since
        // it changes the row count.
        if (c.from < 50) {
            ASSERT_EQ(changed.count(), 1);
            EXPECT_EQ(changed[0][0].toModelIndex().row(), int(std::min(c.from, c.to)));
            EXPECT_EQ(changed[0][1].toModelIndex().row(), int(std::max(c.from, c.to)));
        }
    }
}

// ---------------------------------------------------------------- view

// The list model, counting the indexes a view asks it for: a view that lays
// out or measures every row asks for every row.
class CountingListModel : public ConversationListModel {
public:
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = {}) const override {
        // Calls that reach this override through the base class are counted too, so the number is
        // an upper bound on what the view itself asked.
        ++asked;
        return ConversationListModel::index(row, column, parent);
    }
    // Mutable because index is const in the base class and still has to count.
    mutable int asked = 0;
};

TEST(ConversationListViewTest, AnEditSpanningTwentyThousandRowsRepaintsOnlyTheChangedRowsInViewAndLaysNoRowOut) {
    struct Case {
        const char* what;
        int topRow;  // the row the list is scrolled to
        qsizetype from;
        qsizetype to;
        bool repainted;  // a changed row is in view
    };
    const Case cases[] = {
        {"the bottom row to the top, the top in view", 0, 19999, 0, true},
        {"the bottom row to the top, the middle in view", 10000, 19999, 0, true},
        {"a row changed in place above the rows in view", 10000, 5, 5, false},
        {"a row going down to the rows in view", 10000, 50, 10002, true},
    };
    const int rowHeight = ConversationRowMetrics::forScale(1.0).rowHeight;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingListModel model;
        model.setConversations(rows(20000), false);
        ConversationListView view;
        auto* painter = new DesktopConversationItem(&view);
        // With scrolling by pixel the scroll bar's value is a distance, so topRow * rowHeight puts
        // that row exactly at the upper edge. The check on indexAt below relies on it.
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setMouseTracking(true);
        view.viewport()->setAttribute(Qt::WA_Hover);
        view.setModel(&model);
        view.setItemDelegate(painter);
        view.resize(300, 700);
        view.show();
        drainEvents();
        view.verticalScrollBar()->setValue(c.topRow * rowHeight);
        drainEvents();
        ASSERT_EQ(view.indexAt(QPoint(0, 0)).row(), c.topRow);
        // Half a row is added to hit the middle: 5 * 67 + 33 = 368, well away from the borders to
        // the neighbouring rows.
        const QPoint pointer(40, 5 * rowHeight + rowHeight / 2);  // over the sixth row in view
        QTest::mouseMove(view.viewport(), pointer);
        drainEvents();
        const QString movingId = model.conversationAt(int(c.from))->conversationID;
        const QString topId = model.conversationAt(c.topRow)->conversationID;
        // The moving row is the open conversation. Selection goes by id, so its background has to
        // travel with it to the new place.
        painter->setSelectedId(movingId);
        PaintedRegion painted(view.viewport());

        QList<Conversation> next = rows(20000);
        Conversation edited = next.takeAt(c.from);
        edited.unreadCount = 3;
        next.insert(c.to, edited);
        // Set to zero right before the edit, so that the first layout, the scrolling and the
        // paints before it are not counted.
        model.asked = 0;
        model.setConversations(next, false, {c.from, c.to});
        drainEvents();

        // About eleven rows fit into 700 pixels, so 200 leaves room for several lookups per row in
        // view, yet is far below 20000.
        EXPECT_LT(model.asked, 200);  // the rows in view, never every row
        const QRegion region = painted.take();
        // The third case changes row 5 while rows from 10000 on are in view, so nothing at all may
        // be painted. In the other cases some changed row is visible.
        EXPECT_EQ(!region.isEmpty(), c.repainted);
        if (c.repainted) {
            // From the highest changed row in view to the lowest.
            const int first = int(std::max<qsizetype>(std::min(c.from, c.to), c.topRow)) - c.topRow;
            // Counted from the top row in view, this can lie far below the viewport: 19999 with
            // row 10000 on top gives 9999. The rectangle is therefore cut to the viewport, which
            // here leaves the whole of it.
            const int last = int(std::max(c.from, c.to)) - c.topRow;
            const QRect changed = QRect(0, first * rowHeight, view.viewport()->width(), (last - first + 1) * rowHeight)
                                      .intersected(view.viewport()->rect());
            EXPECT_TRUE(region.contains(changed));
        }
        // The list does not jump: at the top it stays there, scrolled away
        // the row at the top edge stays where it was.
        const int top = view.indexAt(QPoint(0, 0)).row();
        // Scrolled away, the index at the top changes while its conversation does not. Taking row
        // 50 to 10002 shifts the rows between up by one, so c10000 is then found at index 9999.
        if (c.topRow == 0)
            EXPECT_EQ(top, 0);
        else
            EXPECT_EQ(model.conversationAt(top)->conversationID, topId);
        // Only an edited row that ended up in view can be sampled. In the last case it is at index
        // 10002 with 9999 on top, so it shows as the fourth row.
        if (c.to >= top && c.to < top + 10) {
            // The edited row shows in its new place as the open conversation, the rows around it as before.
            const QImage shown = view.viewport()->grab().toImage();
            // The pixel 2 from the left edge shows the row's background. One row height further
            // down is the next row, which must not look selected.
            const int y = int(c.to - top) * rowHeight + rowHeight / 2;
            const QColor selected = conversationRowLook(edited, true, false).background;
            EXPECT_EQ(shown.pixelColor(2, y), selected);
            EXPECT_NE(shown.pixelColor(2, y + rowHeight), selected);
        }
        // The row under the pointer still shows hovered, whatever row took that place.
        EXPECT_EQ(view.viewport()->grab().toImage().pixelColor(2, pointer.y()),
                  conversationRowLook(row(QStringLiteral("x")), false, true).background);
    }
}

// A peer's conversation with one message, the unread count and muting as given.
SdkConversation peerConversation(int peer, qint64 secs, int unread, bool muted) {
    // The conversation id is built from the peer's number, so a later update with the same number
    // meets the same row and the test can tell which row was meant.
    const QString user = QStringLiteral("peer%1").arg(peer);
    SdkConversation c;
    c.conversationID = QStringLiteral("c2c_") + user;
    c.type = SDK_CONV_C2C;
    c.userID = user;
    c.showName = user;
    c.unreadCount = unread;
    c.recvOpt = muted ? SDK_RECEIVE_NOT_NOTIFY_MESSAGE : SDK_RECEIVE_MESSAGE;
    SdkMessage m;
    m.msgID = QStringLiteral("m%1_%2").arg(peer).arg(secs);
    m.sender = user;
    m.userID = user;
    m.timestamp = secs;
    m.elemType = SDK_ELEM_TYPE_TEXT;
    m.textElem = SdkTextElem{QStringLiteral("at %1").arg(secs)};
    c.lastMessage = m;
    return c;
}

// Each one-row update says which row went where, so that the list shown can
// follow it alone; the total, counted from that row alone, stays the sum.
TEST(ConversationListEditsTest, EachOneRowUpdateDescribesItselfExactlyAndKeepsTheTotal) {
    ConversationNotifier list;
    QList<SdkConversation> first;
    // Times fall by a minute per peer, so the list starts in order with peer 0 on top. Unread
    // counts run from 0 to 3 and each seventh peer is muted, which gives the total something to
    // leave out or count.
    for (int i = 0; i < 40; ++i) first.append(peerConversation(i, 1'000'000 - i * 60, i % 4, i % 7 == 0));
    list.addConversations(first);
    list.addConversations({peerConversation(39, 2'000'000, 1, false)});  // the first edit of a counted list
    QRandomGenerator random(11);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // A copy, not a reference: the next call changes the notifier's state, and the old list is
        // needed afterwards to replay the edit. The state after it is read by reference, as
        // nothing changes it within the round.
        const ConversationState before = list.state();
        // Numbers 40 to 44 are not in the first list, so the first update for each of them inserts
        // a row, and later ones edit it.
        const int peer = int(random.bounded(45));  // now and then a new one
        // The time can be earlier or later than the one the peer's row had before, so rows do not
        // just jump to the top but land anywhere in the order.
        const qint64 secs = 1'000'000 + random.bounded(2'000'000);
        list.addConversations({peerConversation(peer, secs, int(random.bounded(6)), random.bounded(5) == 0)});
        const ConversationState& after = list.state();

        // The notifier keeps the total from one row's change, so it is compared with a full count
        // in each round. A small drift would otherwise add up unnoticed.
        ASSERT_EQ(after.totalUnreadCount, calculateTotalUnread(after.conversations));
        ASSERT_TRUE(after.rowEdit.has_value());
        const ConversationState::RowEdit edit = *after.rowEdit;
        // The base names the revision that the edit starts from, and each update gets a new
        // revision. Applied to another list, the same two indexes would point at the wrong rows.
        ASSERT_EQ(edit.base, before.revision);
        ASSERT_NE(after.revision, before.revision);
        // The list before with that one row taken out and put in at its new place.
        QList<Conversation> expected = before.conversations;
        // For a new conversation, from equals the old size and there is nothing to take out.
        if (edit.from < expected.size()) expected.removeAt(edit.from);
        // Taking out comes before putting in, so the destination is an index into the shortened
        // list, the same convention the model's edit uses.
        expected.insert(edit.to, after.conversations.at(edit.to));
        ASSERT_EQ(expected.size(), after.conversations.size());
        // The rows that were not edited are compared as well, which shows that the one edit
        // accounts for the whole difference in order and unread counts.
        for (qsizetype i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(expected.at(i).conversationID, after.conversations.at(i).conversationID) << "row " << i;
            ASSERT_EQ(expected.at(i).unreadCount, after.conversations.at(i).unreadCount) << "row " << i;
        }
        ASSERT_EQ(after.conversations.at(edit.to).conversationID,
                  QStringLiteral("c2c_peer%1").arg(peer));
        // And the row went to its place in the order.
        for (qsizetype i = 1; i < after.conversations.size(); ++i)
            ASSERT_TRUE(conversationSortKey(after.conversations.at(i - 1), {})
                            .before(conversationSortKey(after.conversations.at(i), {})))
                << "row " << i;
    }
    // A list set whole describes no row edit, and the next edit counts everything again.
    list.setState(list.state().copyWith({.conversations = QList<Conversation>{}, .totalUnreadCount = 5}));
    // The edit of an earlier round must not survive a list set whole, or a reader would apply it
    // to rows it never described.
    EXPECT_FALSE(list.state().rowEdit.has_value());
    list.addConversations({peerConversation(1, 3'000'000, 2, false)});
    // The total of 5 set above did not match the empty list. Counting on from it would give 7, so
    // the 2 shows that the sum was taken afresh.
    EXPECT_EQ(list.state().totalUnreadCount, 2);
}

}  // namespace
}  // namespace velora::test
