// The search panel under the conversation list's field on a real display:
// 25 chats hold the keyword; a person scrolls with the wheel and drags the
// thumb they see, and reaches every chat record. The X server's picture of
// the panel's scroll bar is read back, so the thumb a person sees must be
// the thumb the bar takes hold of.
#include "desktop_fixture.h"
#include "scroll_thumb.h"

#include "core/storage/user_storage.h"
#include "features/search/presentation/widgets/desktop_search_bar.h"
#include "features/search/presentation/widgets/desktop_search_results_overlay.h"

#include <QImage>
#include <QScreen>

namespace velora::test {
namespace {

// The rows of the bar's middle column that the screen shows darker than the
// track: the thumb as a person sees it, in the bar's coordinates.
struct Span {
    int top = -1;
    int bottom = -1;
};
Span shownThumb(QScrollBar* bar) {
    const QPoint at = bar->mapToGlobal(QPoint(0, 0));
    const QImage shot = bar->screen()->grabWindow(0, at.x(), at.y(), bar->width(), bar->height()).toImage();
    Span span;
    for (int y = 0; y < shot.height(); ++y) {
        if (qGray(shot.pixel(shot.width() / 2, y)) >= 235) continue;
        if (span.top < 0) span.top = y;
        span.bottom = y;
    }
    return span;
}

class SearchPanelDesktopTest : public DesktopE2ETest {
protected:
    DesktopSearchResultsOverlay* panel() const {
        auto* overlay = window()->findChild<DesktopSearchResultsOverlay*>();
        return overlay && overlay->isVisible() ? overlay : nullptr;
    }
    QScrollBar* bar() const { return panel()->list()->verticalScrollBar(); }

    int chatRecordRows() const {
        const SearchResultsModel* model = panel()->model();
        int rows = 0;
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->rowAt(r)->kind == SearchResultsModel::Kind::conversation) ++rows;
        return rows;
    }
    QString chatRecordHeader() const {
        const SearchResultsModel* model = panel()->model();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->rowAt(r)->kind == SearchResultsModel::Kind::header)
                return model->data(model->index(r), Qt::DisplayRole).toString();
        return {};
    }
    bool lastRowShown() const {
        QListView* list = panel()->list();
        const QRect last = list->visualRect(list->model()->index(list->model()->rowCount() - 1, 0));
        return list->viewport()->rect().contains(last);
    }

    // The thumb the screen shows is where the bar holds it (within its rim).
    bool thumbShownWhereItIs() {
        return waitUntil([&] {
            const QRect thumb = scrollThumbRect(bar());
            const Span shown = shownThumb(bar());
            return std::abs(shown.top - thumb.top()) <= 3 && std::abs(shown.bottom - thumb.bottom()) <= 3;
        }, 3000);
    }
    std::string thumbs() {
        const QRect thumb = scrollThumbRect(bar());
        const Span shown = shownThumb(bar());
        return "value " + std::to_string(bar()->value()) + " of " + std::to_string(bar()->maximum()) + ", thumb " +
               std::to_string(thumb.top()) + ".." + std::to_string(thumb.bottom()) + ", shown " +
               std::to_string(shown.top) + ".." + std::to_string(shown.bottom);
    }

    // A press in the middle of the thumb the screen shows, a drag to `toY`
    // (bar coordinates) in steps, and a release there.
    void dragShownThumbTo(int toY) {
        const Span shown = shownThumb(bar());
        ASSERT_GE(shown.top, 0) << "no thumb on the screen";
        const QPoint from = bar()->mapToGlobal(QPoint(bar()->width() / 2, (shown.top + shown.bottom) / 2));
        const QPoint to = bar()->mapToGlobal(QPoint(bar()->width() / 2, toY));
        dragFrom(from, to - from, 12);
        QTest::qWait(300);
    }
};

TEST_F(SearchPanelDesktopTest, TheWheelAndTheThumbAPersonSeesReachEveryChatRecord) {
    // 25 chats of the first demo account hold "kiwi".
    const QString me = imUserOf(QStringLiteral("13800000001"));
    const QString friendId = imUserOf(QStringLiteral("13800000002"));
    ASSERT_TRUE(control(QStringLiteral("/seed"), {{QStringLiteral("userID"), me},
                                                  {QStringLiteral("peerUserID"), friendId},
                                                  {QStringLiteral("conversations"), 25},
                                                  {QStringLiteral("messages"), 0}})
                    .ok());
    for (int i = 1; i <= 25; ++i) {
        const QString peer = QStringLiteral("%1-seed-%2").arg(me).arg(i, 4, 10, QLatin1Char('0'));
        const Answer sent = control(QStringLiteral("/messages"),
                                    {{QStringLiteral("sender"), peer},
                                     {QStringLiteral("receiver"), me},
                                     {QStringLiteral("elemType"), SDK_ELEM_TYPE_TEXT},
                                     {QStringLiteral("element"), QJsonObject{{QStringLiteral("text"),
                                                                              QStringLiteral("kiwi %1").arg(i)}}}});
        ASSERT_TRUE(sent.ok()) << sent.msg().toStdString();
    }
    UserStorage::instance().setHasPromptedNotificationPermission();
    ASSERT_NO_FATAL_FAILURE(signInAsFirstDemoAccount());
    settle();

    // A click in the list's search field and the keyword typed.
    auto* field = listPage()->findChild<DesktopSearchBar*>()->field();
    clickAt(centreOf(field));
    typeText(QStringLiteral("kiwi"));
    ASSERT_TRUE(waitUntil([&] { return panel() && chatRecordHeader() == QStringLiteral("聊天记录 (25)"); }, kStepMs));
    ASSERT_TRUE(waitUntil([&] { return bar()->isVisible() && bar()->maximum() > 0; }, kStepMs));
    EXPECT_LT(chatRecordRows(), 25);  // the first page
    EXPECT_TRUE(thumbShownWhereItIs()) << thumbs();

    // The wheel over the rows, a notch at a time: the place only moves down,
    // the thumb is drawn where it is, and the next pages arrive on the way.
    const QPoint rows = centreOf(panel()->list()->viewport());
    moveTo(rows);
    int before = bar()->value();
    for (int notch = 0; notch < 100 && !(chatRecordRows() == 25 && bar()->value() == bar()->maximum()); ++notch) {
        xdotool({QStringLiteral("click"), QStringLiteral("5")});
        waitUntil([&] { return bar()->value() != before; }, 500);
        ASSERT_GE(bar()->value(), before) << "notch " << notch;
        before = bar()->value();
        ASSERT_TRUE(thumbShownWhereItIs()) << "notch " << notch << ": " << thumbs();
    }
    EXPECT_EQ(chatRecordRows(), 25);
    EXPECT_EQ(bar()->value(), bar()->maximum());
    EXPECT_TRUE(lastRowShown());

    // The thumb as seen, dragged to the top.
    ASSERT_NO_FATAL_FAILURE(dragShownThumbTo(-30));
    EXPECT_EQ(bar()->value(), 0) << thumbs();
    EXPECT_TRUE(thumbShownWhereItIs()) << thumbs();

    // Another keyword starts again at the top with its first page. The thumb
    // dragged past the bottom reaches the last record, pages arriving during
    // the drag; a person drags again while the thumb is not at the end yet.
    // The place never moves back up on the way.
    clickAt(centreOf(field));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    typeText(QStringLiteral("kiw"));
    ASSERT_TRUE(waitUntil([&] {
        return panel() && panel()->model()->searchState().keyword == QStringLiteral("kiw") &&
               chatRecordHeader() == QStringLiteral("聊天记录 (25)") && bar()->maximum() > 0;
    }, kStepMs));
    ASSERT_LT(chatRecordRows(), 25);
    ASSERT_EQ(bar()->value(), 0);
    int lowest = 0, lastValue = 0;
    const auto watch = QObject::connect(bar(), &QScrollBar::valueChanged, [&](int value) {
        if (value < lastValue) lowest = std::min(lowest, value - lastValue);
        lastValue = value;
    });
    for (int drag = 0; drag < 5 && !(chatRecordRows() == 25 && bar()->value() == bar()->maximum()); ++drag)
        ASSERT_NO_FATAL_FAILURE(dragShownThumbTo(bar()->height() + 40));
    QObject::disconnect(watch);
    ASSERT_TRUE(panel()) << "a drag on its own bar keeps the panel";
    EXPECT_EQ(lowest, 0) << "the place moved back up by " << -lowest;
    EXPECT_EQ(chatRecordRows(), 25);
    EXPECT_EQ(bar()->value(), bar()->maximum()) << thumbs();
    EXPECT_TRUE(thumbShownWhereItIs()) << thumbs();
    EXPECT_TRUE(lastRowShown());
    screenshot(QStringLiteral("search-panel-end"));
}

}  // namespace
}  // namespace velora::test
