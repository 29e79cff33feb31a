// The positioned list over a plain model and over the message list model:
// mapping, jumps, visible fractions, anchoring, pins and measuring.

#include "features/chat/presentation/widgets/message_row/message_list_model.h"
#include "shared/widgets/keep_alive.h"
#include "shared/widgets/positioned_list/positioned_list.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace velora;

namespace {

// A row whose height is `area` / width (a stand-in for wrapped text).
class AreaRow : public QWidget {
public:
    explicit AreaRow(int area) : area_(area) { setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return area_ / std::max(w, 1); }
    QSize sizeHint() const override { return {100, heightForWidth(width())}; }

private:
    int area_;
};

// A list of `count` rows, each `height` high unless `area` makes it wrap.
struct Fixture {
    QStandardItemModel model;
    PositionedList list;
    int built = 0;
    int rowHeight = 50;
    int area = 0;

    explicit Fixture(int count, bool reversed = false) {
        for (int i = 0; i < count; ++i) {
            auto* item = new QStandardItem(QString::number(i));
            item->setData(QStringLiteral("k%1").arg(i), Qt::UserRole);
            model.appendRow(item);
        }
        list.setRowFactory([this](int) -> QWidget* {
            ++built;
            if (area > 0) return new AreaRow(area);
            auto* w = new QWidget;
            w->setFixedHeight(rowHeight);
            return w;
        });
        list.setEstimatedHeight([](int) { return 50; });
        list.setReversed(reversed);
        list.setOverscan(100);
        list.setModel(&model);
        list.resize(300, 200);
        list.show();
        QApplication::processEvents();
    }
    QRect geometryOf(int row) const { return list.rowWidget(row) ? list.rowWidget(row)->geometry() : QRect(); }
    void scrollBy(int pixels) {
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->value() + pixels);
        QApplication::processEvents();
    }
};

QList<int> rowsIn(const QList<PositionedList::RowPosition>& positions) {
    QList<int> rows;
    for (const auto& p : positions) rows << p.row;
    return rows;
}

ChatMessage message(const QString& id, qint64 ts, int type = 1) {
    ChatMessageFields f;
    f.msgId = id;
    f.type = type;
    f.text = QStringLiteral("text ") + id;
    f.timestamp = ts;
    return ChatMessage(f);
}

QList<ChatMessage> messages(int from, int count) {
    QList<ChatMessage> list;
    for (int i = from; i < from + count; ++i) list << message(QStringLiteral("m%1").arg(i), 1000 + i * 10);
    return list;
}

}  // namespace

TEST(PositionedList, RowZeroSitsAtTheLeadingEdgeTopOrBottom) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        Fixture f(20, reversed);
        const int view = f.list.viewport()->height();
        EXPECT_EQ(rowsIn(f.list.visibleRows()), (QList<int>{0, 1, 2, 3}));
        if (reversed) {
            EXPECT_EQ(f.geometryOf(0).bottom() + 1, view);
            EXPECT_EQ(f.geometryOf(1).bottom() + 1, f.geometryOf(0).top());
            // The bar's end is the newest row.
            EXPECT_EQ(f.list.verticalScrollBar()->value(), f.list.verticalScrollBar()->maximum());
        } else {
            EXPECT_EQ(f.geometryOf(0).top(), 0);
            EXPECT_EQ(f.geometryOf(1).top(), f.geometryOf(0).bottom() + 1);
        }
        EXPECT_DOUBLE_EQ(f.list.visibleRows()[1].leading, 0.25);
    }
}

TEST(PositionedList, JumpPutsTheLeadingEdgeAtTheAlignment) {
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        Fixture f(100, reversed);
        const int view = f.list.viewport()->height();
        f.list.jumpTo(40, 0);
        ASSERT_FALSE(f.list.visibleRows().isEmpty());
        EXPECT_EQ(f.list.visibleRows().first().row, 40);
        EXPECT_DOUBLE_EQ(f.list.visibleRows().first().leading, 0.0);

        f.list.jumpTo(40, 0.5);
        const auto rows = f.list.visibleRows();
        const auto it = std::find_if(rows.begin(), rows.end(), [](const auto& p) { return p.row == 40; });
        ASSERT_NE(it, rows.end());
        EXPECT_DOUBLE_EQ(it->leading, 0.5);
        EXPECT_EQ(reversed ? f.geometryOf(40).bottom() + 1 : f.geometryOf(40).top(), view / 2);

        // Past the end the content stops at the viewport's far edge.
        f.list.jumpTo(99, 0);
        EXPECT_EQ(f.list.visibleRows().last().row, 99);
        EXPECT_DOUBLE_EQ(f.list.visibleRows().last().trailing, 1.0);
    }
}

TEST(PositionedList, AFillIntoAnEmptyListStartsAtTheAskedRowOnce) {
    Fixture f(0, true);
    f.list.startFillAt(60, 0.5);
    f.model.insertRows(0, 100);
    QApplication::processEvents();
    EXPECT_TRUE(rowsIn(f.list.visibleRows()).contains(60));
    // Only the rows about it were built, none at the leading edge.
    EXPECT_EQ(f.list.rowWidget(0), nullptr);
    EXPECT_LE(f.built, 10);
    // Taken once: the next fill of the emptied list starts at the leading edge.
    f.model.removeRows(0, 100);
    f.model.insertRows(0, 100);
    QApplication::processEvents();
    EXPECT_EQ(f.list.visibleRows().value(0).row, 0);
}

TEST(PositionedList, VisibleRowsReportTheirEdgesAsFractions) {
    Fixture f(20, true);
    QSignalSpy spy(&f.list, &PositionedList::visibleRowsChanged);
    f.scrollBy(-25);  // up by half a row, towards older rows
    ASSERT_GE(spy.count(), 1);
    const auto rows = spy.last().at(0).value<QList<PositionedList::RowPosition>>();
    ASSERT_EQ(rowsIn(rows), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(rows[0].leading, -0.125);
    EXPECT_DOUBLE_EQ(rows[0].trailing, 0.125);
    EXPECT_DOUBLE_EQ(rows[4].leading, 0.875);
    EXPECT_DOUBLE_EQ(rows[4].trailing, 1.125);
}

TEST(PositionedList, LiveRowsStayWithinTheViewportAndOverscan) {
    Fixture f(1000);
    QSignalSpy scrolled(&f.list, &PositionedList::scrolled);
    int most = 0;
    while (f.list.verticalScrollBar()->value() < f.list.verticalScrollBar()->maximum()) {
        f.scrollBy(60);
        most = std::max(most, f.list.liveRowCount());
    }
    // 200 in view plus 100 on each side, 50 a row, and the two cut at the edges.
    EXPECT_LE(most, 10);
    EXPECT_GT(scrolled.count(), 100);
    EXPECT_EQ(f.list.visibleRows().last().row, 999);
}

TEST(PositionedList, PinnedAndKeptRowsSurviveScrollingAway) {
    Fixture f(200);
    QWidget* pinned = f.list.rowWidget(1);
    QWidget* asking = f.list.rowWidget(2);
    ASSERT_TRUE(pinned && asking);
    f.list.pin(QStringLiteral("k1"));
    // A widget deep inside the row asks, as a bubble with a selection does.
    auto* inner = new QWidget(asking);
    EXPECT_TRUE(requestKeepAlive(inner, true));

    f.list.jumpTo(150, 0);
    QApplication::processEvents();
    EXPECT_EQ(f.list.rowWidget(1), pinned);
    EXPECT_EQ(f.list.rowWidget(2), asking);
    EXPECT_EQ(f.list.rowWidget(3), nullptr);

    f.list.unpin(QStringLiteral("k1"));
    EXPECT_EQ(f.list.rowWidget(1), nullptr);
    EXPECT_TRUE(requestKeepAlive(inner, false));
    EXPECT_EQ(f.list.rowWidget(2), nullptr);
}

TEST(PositionedList, AWidthChangeMeasuresTheRowsAgain) {
    Fixture f(0);
    f.area = 300 * 40;  // 40 high at 300 wide (no scroll bar with few rows)
    for (int i = 0; i < 3; ++i) {
        auto* item = new QStandardItem;
        item->setData(QStringLiteral("k%1").arg(i), Qt::UserRole);
        f.model.appendRow(item);
    }
    QApplication::processEvents();
    const int w = f.list.viewport()->width();
    EXPECT_EQ(f.list.rowHeight(0), f.area / w);
    f.list.resize(150, 200);
    QApplication::processEvents();
    const int narrow = f.list.viewport()->width();
    ASSERT_LT(narrow, w);
    EXPECT_EQ(f.list.rowHeight(0), f.area / narrow);
    EXPECT_EQ(f.geometryOf(1).top(), f.area / narrow);
    // Rows not built since keep their estimate until they are.
    EXPECT_EQ(f.list.liveRowCount(), 3);
}

TEST(PositionedList, AChangedRowSumsPositionsOnlyWhenItsHeightChanges) {
    Fixture f(2000, true);
    f.rowHeight = 30;  // built rows come out lower than their estimate
    f.list.rebuildRows();
    f.list.jumpTo(0);  // places the rows its last measuring pass found
    QApplication::processEvents();
    const auto before = f.list.visibleRows();
    const qint64 summed = f.list.summedRowCount();

    // Rows in view change as a read mark arrives on each, keeping their
    // heights; and a row never built changes, keeping its estimate.
    for (const int r : {0, 3, 6, 1500}) f.model.item(r)->setText(QStringLiteral("read %1").arg(r));
    QApplication::processEvents();
    EXPECT_EQ(f.list.summedRowCount(), summed);
    EXPECT_EQ(f.list.visibleRows(), before);
    ASSERT_NE(f.list.rowWidget(3), nullptr);
    EXPECT_EQ(f.list.rowHeight(1500), 50);

    // A row that grows sums the positions from itself on, once, and moves
    // the older rows away from the newest one, which stays at the edge.
    f.rowHeight = 45;
    f.model.item(3)->setText(QStringLiteral("longer"));
    QApplication::processEvents();
    EXPECT_EQ(f.list.summedRowCount() - summed, 2000 - 3);
    EXPECT_EQ(f.list.rowHeight(3), 45);
    EXPECT_EQ(f.geometryOf(0).bottom() + 1, f.list.viewport()->height());
    EXPECT_EQ(f.geometryOf(3).bottom() + 1, f.geometryOf(2).top());
    EXPECT_EQ(f.geometryOf(4).bottom() + 1, f.geometryOf(3).top());
    EXPECT_EQ(f.geometryOf(3).height(), 45);
}

TEST(PositionedList, APressNoRowTakesIsAnEmptyAreaClick) {
    Fixture f(2);
    QSignalSpy spy(&f.list, &PositionedList::emptyAreaClicked);
    QTest::mouseClick(f.list.viewport(), Qt::LeftButton, {}, QPoint(10, 180));
    EXPECT_EQ(spy.count(), 1);
}

TEST(PositionedList, AModelOwnedByTheListGoesWithItQuietly) {
    auto* list = new PositionedList;
    auto* model = new MessageListModel(MessageListModel::Order::newestFirst, list);
    model->setMessages(messages(0, 5));
    list->setRowFactory([](int) -> QWidget* { return new QWidget; });
    list->setModel(model);
    list->resize(300, 200);
    list->show();
    QApplication::processEvents();
    delete list;  // the child model is destroyed after the list's own body
    SUCCEED();
}

// Building a row may change the rows under the list's layout pass (a row's
// view writes to what the model is fed from): the pass lays out again, and
// every live widget shows the row it stands at, as the model holds it now.
TEST(PositionedList, ABuildThatChangesTheRowsIsLaidOutAgainFromTheRowsAsTheyAreNow) {
    struct Case {
        const char* name;
        int trigger;  // the row whose first build makes the change
        std::function<void(QStandardItemModel&)> change;
        bool everyBuild = false;  // the change comes with every build
    };
    const auto item = [](const QString& text, const QString& key) {
        auto* i = new QStandardItem(text);
        i->setData(key, Qt::UserRole);
        return i;
    };
    const Case cases[] = {
        {"the last row (a spinner row) removed", 1, [](QStandardItemModel& m) { m.removeRow(m.rowCount() - 1); }},
        {"an earlier row removed", 2, [](QStandardItemModel& m) { m.removeRow(0); }},
        {"a row inserted before", 2, [&](QStandardItemModel& m) { m.insertRow(0, item("new", "knew")); }},
        {"the row itself changed", 1, [](QStandardItemModel& m) { m.item(1)->setText(QStringLiteral("changed")); }},
        {"the whole model reset", 1, [](QStandardItemModel& m) { m.sort(0, Qt::DescendingOrder); }},
        {"a row added by every build", 0,
         [&](QStandardItemModel& m) { m.appendRow(item("more", QStringLiteral("k%1").arg(m.rowCount()))); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStandardItemModel model;
        for (int i = 0; i < 4; ++i) model.appendRow(item(QString::number(i), QStringLiteral("k%1").arg(i)));
        PositionedList list;
        bool changed = false;
        list.setRowFactory([&](int row) -> QWidget* {
            auto* w = new QWidget;
            w->setFixedHeight(40);
            w->setProperty("key", model.item(row)->data(Qt::UserRole));
            w->setProperty("text", model.item(row)->text());
            if (row == c.trigger && (!changed || c.everyBuild) && model.rowCount() < 60) {
                changed = true;
                c.change(model);
            }
            return w;
        });
        list.setReversed(true);
        list.resize(300, 400);
        list.show();
        list.setModel(&model);  // the first fill builds every row: they fit the view
        QApplication::processEvents();
        ASSERT_TRUE(changed);
        for (int r = 0; r < model.rowCount(); ++r) {
            QWidget* w = list.rowWidget(r);
            if (!w) continue;
            EXPECT_EQ(w->property("key").toString(), model.item(r)->data(Qt::UserRole).toString()) << "row " << r;
            EXPECT_EQ(w->property("text").toString(), model.item(r)->text()) << "row " << r;
        }
        // A build that always changes the rows gets no further, but the pass ends.
        if (c.everyBuild) continue;
        ASSERT_FALSE(list.visibleRows().isEmpty());
        for (const PositionedList::RowPosition& p : list.visibleRows())
            EXPECT_TRUE(list.rowWidget(p.row)) << "row " << p.row << " in view, not built";
        EXPECT_EQ(list.visibleRows().size(), model.rowCount());
    }
}

// ---- over the message list model ----

struct MessageFixture {
    MessageListModel model{MessageListModel::Order::newestFirst};
    PositionedList list;
    QList<QString> built;

    explicit MessageFixture(const QList<ChatMessage>& initial) {
        model.setMessages(initial);
        list.setReversed(true);
        list.setEstimatedHeight([this](int row) { return model.estimatedHeight(row); });
        list.setRowFactory([this](int row) -> QWidget* {
            auto* w = new QWidget;
            if (model.isLoadingRow(row)) {
                w->setFixedHeight(0);
                return w;
            }
            built << model.messageAt(row).msgId();
            w->setFixedHeight(40 + (row % 3) * 10);
            return w;
        });
        list.setOverscan(100);
        list.setModel(&model);
        list.resize(300, 400);
        list.show();
        QApplication::processEvents();
    }
    int topOf(const QString& id) const {
        const int row = model.rowOf(id);
        return list.rowWidget(row) ? list.rowWidget(row)->geometry().top() : INT_MIN;
    }
};

TEST(MessageList, AnAppendedMessageInsertsOneRowAndRebuildsNoOther) {
    QList<ChatMessage> history = messages(0, 50);
    MessageFixture f(history);
    QSignalSpy inserted(&f.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&f.model, &QAbstractItemModel::modelReset);
    f.built.clear();

    history << message(QStringLiteral("new"), 5000);
    f.model.setMessages(history);
    QApplication::processEvents();

    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(f.built, QList<QString>{QStringLiteral("new")});
}

TEST(MessageList, APrependedOlderPageKeepsTheAnchorRowInPlace) {
    QList<ChatMessage> history = messages(100, 60);
    MessageFixture f(history);
    f.list.jumpTo(f.model.rowOf(QStringLiteral("m110")), 0.3);
    QApplication::processEvents();
    const QString anchor = QStringLiteral("m112");
    const int before = f.topOf(anchor);
    ASSERT_NE(before, INT_MIN);
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);

    history = messages(80, 20) + history;
    f.model.setMessages(history);
    QApplication::processEvents();

    EXPECT_EQ(f.topOf(anchor), before);
    // The former oldest message now has an older neighbour: its row alone changes.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), f.model.rowOf(QStringLiteral("m100")));
}

TEST(MessageList, AnOlderPageInARecordReadTopDownKeepsTheAnchorToo) {
    MessageListModel model(MessageListModel::Order::oldestFirst);
    QList<ChatMessage> history = messages(100, 60);
    model.setMessages(history);
    PositionedList list;
    list.setRowFactory([](int row) -> QWidget* {
        auto* w = new QWidget;
        w->setFixedHeight(45 + (row % 2) * 20);
        return w;
    });
    list.setModel(&model);
    list.resize(300, 400);
    list.show();
    list.jumpTo(30, 0.2);
    QApplication::processEvents();
    QWidget* anchor = list.rowWidget(30);
    ASSERT_TRUE(anchor);
    const int before = anchor->geometry().top();

    model.setMessages(messages(70, 30) + history);
    QApplication::processEvents();
    EXPECT_EQ(model.rowOf(QStringLiteral("m130")), 60);
    ASSERT_TRUE(list.rowWidget(60));
    EXPECT_EQ(list.rowWidget(60)->geometry().top(), before);
}

TEST(MessageList, TheFirstPageUnderTheSpinnerRowShowsItsNewestMessageAtTheBottom) {
    MessageFixture f({});
    f.model.setLoadingRow(true);  // loading: the spinner row stands alone
    QApplication::processEvents();
    f.model.setMessages(messages(0, 60));
    QApplication::processEvents();
    ASSERT_FALSE(f.list.visibleRows().isEmpty());
    EXPECT_EQ(f.list.visibleRows().first().row, 0);
    EXPECT_DOUBLE_EQ(f.list.visibleRows().first().leading, 0.0);
}

TEST(PositionedList, AResetAwayFromTheLeadingEdgeKeepsTheAnchorRowByKey) {
    Fixture f(100, true);
    f.list.jumpTo(40, 0);  // row 40 the anchor, at the bottom edge
    QApplication::processEvents();
    const QRect before = f.geometryOf(40);
    f.model.sort(0, Qt::DescendingOrder);  // rows rearranged: a layout change
    QApplication::processEvents();
    const QList<QStandardItem*> found = f.model.findItems(QStringLiteral("40"));
    ASSERT_EQ(found.size(), 1);
    ASSERT_NE(found[0]->row(), 40);
    EXPECT_EQ(f.geometryOf(found[0]->row()), before);
}

TEST(MessageListModel, DiffsByIdAndReportsChangedRows) {
    MessageListModel model(MessageListModel::Order::newestFirst);
    model.setMessages(messages(0, 5));  // rows: m4 m3 m2 m1 m0
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // A status change replaces one record: one row changes.
    QList<ChatMessage> same;
    for (int r = 4; r >= 0; --r) same << model.messageAt(r);
    same[2] = same[2].copyWith({.status = 3});
    model.setMessages(same);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 2);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
    EXPECT_EQ(inserted.count() + removed.count(), 0);

    // Receipts on the two newest and on the oldest: a change for each stretch of rows.
    changed.clear();
    for (const int r : {0, 1, 4}) same[4 - r] = same[4 - r].copyWith({.readCount = 1});
    model.setMessages(same);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed[1][0].value<QModelIndex>().row(), 4);
    EXPECT_EQ(changed[1][1].value<QModelIndex>().row(), 4);
    for (int r = 0; r < 5; ++r) EXPECT_TRUE(model.messageAt(r) == same[4 - r]) << "row " << r;
    EXPECT_EQ(inserted.count() + removed.count(), 0);

    // A deleted middle message removes its row; its newer neighbour changes (new older neighbour).
    changed.clear();
    same.removeAt(2);  // m2
    model.setMessages(same);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 2);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);  // m3
    EXPECT_EQ(model.keyOf(1), QStringLiteral("message_m3"));

    // The loading row follows the messages; a look change changes every row.
    model.setLoadingRow(true);
    EXPECT_TRUE(model.isLoadingRow(4));
    EXPECT_EQ(model.keyOf(4), MessageListModel::kLoadingKey);
    changed.clear();
    model.setLook({.textScale = 1.2, .darkBackground = false});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 4);
    model.setLook({.textScale = 1.2, .darkBackground = false});
    EXPECT_EQ(changed.count(), 1);
}

// A row's estimate reads its message and its older neighbour (the time
// header); the list asks for it over and over, so it is kept, and it must
// follow each of those changes.
TEST(MessageListModel, EstimatesFollowTheMessageItsOlderNeighbourAndTheLook) {
    constexpr int kText = 56;    // a one-line text
    constexpr int kHeader = 30;  // the time header above it
    for (const auto order : {MessageListModel::Order::newestFirst, MessageListModel::Order::oldestFirst}) {
        SCOPED_TRACE(order == MessageListModel::Order::newestFirst ? "newest first" : "oldest first");
        MessageListModel model(order);
        const auto estimate = [&model](const char* id) { return model.estimatedHeight(model.rowOf(QLatin1String(id))); };
        const ChatMessage a = message(QStringLiteral("a"), 1000);
        ChatMessage b = message(QStringLiteral("b"), 2000);
        model.setMessages({a, b});
        EXPECT_EQ(estimate("a"), kText + kHeader);
        EXPECT_EQ(estimate("b"), kText + kHeader);

        // A message in between: b's older neighbour is now a minute before it.
        const ChatMessage c = message(QStringLiteral("c"), 1940);
        model.setMessages({a, c, b});
        EXPECT_EQ(estimate("b"), kText);
        EXPECT_EQ(estimate("c"), kText + kHeader);

        // b revoked: its own record changes.
        b = model.messageAt(model.rowOf(QStringLiteral("b"))).copyWith({.status = 6});
        model.setMessages({a, c, b});
        EXPECT_EQ(estimate("b"), 36);

        // c deleted: b's older neighbour is a again.
        model.setMessages({a, b});
        EXPECT_EQ(estimate("b"), 36 + kHeader);

        model.setLook({.textScale = 2.0, .darkBackground = false});
        EXPECT_EQ(estimate("a"), 2 * (kText + kHeader));
    }
}
