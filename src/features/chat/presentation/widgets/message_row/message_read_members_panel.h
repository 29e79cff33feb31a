#pragma once

// The sheet that lists who has read an own group message and who has not,
// in two tabs, page by page. The chat window supplies the first pages and
// the callbacks that fetch further ones; the sheet only shows and asks.

#include "domain/chat/read_member_info.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <array>
#include <functional>

class QLabel;
class QListView;
class QStackedWidget;

namespace velora {

class ReadMemberListModel;

// The answer of a load-more callback: the tab's whole list after loading
// (the members held so far, then the new page) and whether more remain.
struct LoadMoreResult {
    QList<ReadMemberInfo> members;
    bool hasMore = false;
};

class MessageReadMembersPanel : public WindowCard {
    Q_OBJECT
public:
    using LoadMore = std::function<QCoro::Task<LoadMoreResult>(QList<ReadMemberInfo>)>;
    enum Tab { Read = 0, Unread = 1 };

    struct Args {
        bool hasMoreRead = false;
        bool hasMoreUnread = false;
        QString msgId = {};
        LoadMore loadMoreRead = {};
        LoadMore loadMoreUnread = {};
        QList<ReadMemberInfo> readMembers = {};
        QList<ReadMemberInfo> unreadMembers = {};
    };

    static constexpr double kHeightFraction = 0.6;

    // Opens the sheet over the window of `context`; nothing (and a null
    // answer) when that window already shows the sheet of the same message.
    static MessageReadMembersPanel* show(QWidget* context, Args args);
    // The message whose sheet the window of `context` shows, empty if none.
    static QString openMessageId(const QWidget* context);

    // The remark, else the name card, else the nickname (even an empty one),
    // else the user id.
    static QString memberDisplayName(const ReadMemberInfo& member);

    ~MessageReadMembersPanel() override;

    const QList<ReadMemberInfo>& members(Tab tab) const { return tabs_[tab].members; }
    bool hasMore(Tab tab) const { return tabs_[tab].hasMore; }
    bool isLoading(Tab tab) const { return tabs_[tab].loading; }
    QString tabLabelText(Tab tab) const;
    Tab currentTab() const { return current_; }
    void setCurrentTab(Tab tab);
    QListView* listView(Tab tab) const { return tabs_[tab].list; }
    // The centred text of an empty tab; hidden when the tab has members.
    QLabel* emptyText(Tab tab) const { return tabs_[tab].empty; }
    // Whether the tab's list ends with the load-more row.
    bool showsLoadMore(Tab tab) const;

    // The load-more row's button; one request per tab at a time.
    QCoro::Task<> loadMore(Tab tab);
    void close() { finish(false); }

private:
    MessageReadMembersPanel(QWidget* context, Args args);

    struct TabState {
        QList<ReadMemberInfo> members;
        bool hasMore = false;
        bool loading = false;
        LoadMore loadMore;
        QLabel* label = nullptr;
        QWidget* indicator = nullptr;
        QListView* list = nullptr;
        QLabel* empty = nullptr;
        QWidget* emptyView = nullptr;
        ReadMemberListModel* model = nullptr;
    };

    QWidget* buildPage(Tab tab);
    void refreshTab(Tab tab);
    void placeLoadMoreRow(Tab tab);
    void clearMarker();

    std::array<TabState, 2> tabs_;
    Tab current_ = Read;
    QStackedWidget* pages_ = nullptr;
    QString msgId_;
};

}  // namespace velora
