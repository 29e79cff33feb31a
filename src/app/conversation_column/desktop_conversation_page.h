#pragma once

#include "domain/conversation/conversation.h"
#include "shared/services/group_creation_dialog_slot.h"
#include "shared/services/search_focus_controller.h"

#include <QCoroTask>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QListView;
class QMenu;
class QStackedWidget;
class QToolButton;

namespace velora {

class ConversationListModel;
class DesktopConversationItem;
class ProviderContainer;
class Router;
struct ConversationState;

// The list column of the main window on the conversation side: the app bar
// with the "+" menu, and the conversation list with its right-click menu.
// Opening a row replaces whatever the content pane shows with that chat.
class DesktopConversationPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStartDelayMs = 500;
    static constexpr int kLoadMoreDistance = 100;
    static constexpr int kAddMenuWidth = 120;
    static constexpr int kAddMenuOffset = 55;

    // `search`: the shell's search focus, for the list's search field.
    DesktopConversationPage(ProviderContainer& container, SearchFocusController* search, QWidget* parent = nullptr);
    ~DesktopConversationPage() override;

    QListView* listView() const { return list_; }
    ConversationListModel* model() const { return model_; }
    DesktopConversationItem* rows() const { return rows_; }
    QToolButton* addButton() const { return add_; }
    QStackedWidget* body() const { return body_; }
    QWidget* loadingView() const { return loading_; }
    QWidget* emptyView() const { return empty_; }
    // The font scale the rows use (the window's, at least 1.0).
    double fontScale() const;

    // Opens the chat of the conversation (the notice list for the notices row).
    void openConversation(const Conversation& conversation);
    // The right-click menu of a row, for a click at `pointer` in the list's
    // viewport; nullptr for the "more pages" row.
    QMenu* showRowMenu(int row, QPoint pointer);
    // The "+" menu.
    QMenu* showAddMenu();
    // Scrolls the open conversation into view when it or the list's length
    // changed since the last time.
    void prepareFocusConversation();

    // The group-creation dialog's size in a window of `window` size.
    static QSize groupDialogSize(QSize window);

Q_SIGNALS:
    // The start sequence has loaded the list and prepared the focus.
    void started();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> start();
    QCoro::Task<> loadMore();
    // Loads the notices and brings their row into the list (unless the user deleted it and nothing is unread).
    QCoro::Task<> loadNoticesForList();
    QCoro::Task<> deleteConversation(Conversation conversation);
    void applyList(const ConversationState& state);
    // Selects the open conversation's row, but none while another page lies
    // over its chat (or the notices) in the content pane.
    void applySelection();
    void applyScale(double fontSize);
    void onScroll();
    void focusConversation(const QString& conversationID, const QList<Conversation>& list);
    void openGroupDialog();
    void replaceContent(const QString& location);

    QPointer<ProviderContainer> container_;
    QPointer<SearchFocusController> search_;  // for the search field of the app bar
    QPointer<Router> router_;  // the window's, once the page is shown in it
    QToolButton* add_;
    QStackedWidget* body_;
    QWidget* loading_;
    QWidget* empty_;
    QListView* list_;
    ConversationListModel* model_;
    DesktopConversationItem* rows_;
    double scale_ = 1.0;
    quint64 shownRevision_ = 0;  // the revision of the list the model shows (0: not known)

    std::optional<QString> lastFocusedId_;
    std::optional<int> lastFocusedIndex_;
    qsizetype lastListLength_ = 0;
    bool loadingMore_ = false;
    bool rowsPrepared_ = false;  // the chat's message rows prepared ahead (at the first show)
};

}  // namespace velora
