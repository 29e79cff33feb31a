#pragma once

#include "domain/contacts/contact.h"
#include "app/contacts_column/contacts_page_dialogs.h"
#include "platform/clock/clock.h"

#include <QCoroTask>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace velora {

class ContactsListModel;
class DesktopSearchBar;
class ProviderContainer;
class SearchFocusController;
class SearchOverlayHost;
class Spinner;

// The contacts tab's list column: the title "通讯录" with the global search
// field (its hits in the floating panel) and the add-friend button; the entry
// rows "新的朋友" (with the waiting requests' badge), "群聊" and "系统通知";
// and the friends under their index letters. A click on a friend opens the
// friend's details; a right click or a 500 ms press opens the friend menu.
// F5, or "刷新" from the list's menu, reloads the friends.
class DesktopContactsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr Clock::Ms kLongPress{500};

    // `search`: the shell's search focus, handed this page's search field.
    DesktopContactsPage(ProviderContainer& container, SearchFocusController* search, QWidget* parent = nullptr);
    ~DesktopContactsPage() override;

    // Moves the search field from the current focus controller to `search`.
    void setSearchFocusController(SearchFocusController* search);

    DesktopSearchBar* searchBar() const { return searchBar_; }
    SearchOverlayHost* overlayHost() const { return overlay_; }
    QToolButton* addButton() const { return add_; }
    QListView* listView() const { return list_; }
    ContactsListModel* model() const { return model_; }
    // "loading" (the spinner alone), "empty" (entry rows and a message) or "list".
    QString bodyState() const;
    // The empty message shown under the entry rows.
    QString emptyText() const;
    bool isRefreshing() const { return refreshing_; }
    Spinner* refreshSpinner() const { return refreshSpinner_; }

    // What a click on the row does.
    void activateRow(int row);
    // The friend menu of the friend on `row`; nullptr for other rows.
    FriendMenuSheet* openFriendMenu(int row);
    // The list's own menu ("刷新"), at `pointer` in the viewport.
    QMenu* showListMenu(QPoint pointer);
    QCoro::Task<> refresh();
    QCoro::Task<> openChat(Contact contact);
    QCoro::Task<> editRemark(Contact contact);
    void openSystemNotices();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyContacts();
    void onMenuChoice(const Contact& contact, FriendMenuAction action);

    QPointer<ProviderContainer> container_;
    DesktopSearchBar* searchBar_;
    SearchOverlayHost* overlay_;
    QToolButton* add_;
    QStackedWidget* body_;
    QWidget* loading_;
    QWidget* content_;
    Spinner* refreshSpinner_;
    QListView* list_;
    QWidget* empty_;
    QLabel* emptyIcon_;
    QLabel* emptyText_;
    ContactsListModel* model_;
    bool refreshing_ = false;
    ClockTimer longPress_;
    int pressedRow_ = -1;
    bool longPressed_ = false;
};

}  // namespace velora
