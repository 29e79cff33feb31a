#pragma once

#include "domain/contacts/group.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velora {

class ProviderContainer;
class WindowCard;

// The list of groups: without a user id the groups the signed-in user has
// joined, by the user's own role, with search, refresh, a long-press menu and
// quitting; with a user id the groups shared with that user, found in the
// background and shown page by page. A click on a group opens its chat.
class DesktopGroupsPage : public QWidget {
    Q_OBJECT
public:
    struct Section {
        QString title;
        QList<Group> groups;
        bool operator==(const Section&) const = default;
    };
    static constexpr qint64 kTapGuardMs = 500;
    static constexpr int kPagingDistance = 200;

    explicit DesktopGroupsPage(ProviderContainer* container, std::optional<QString> userId = std::nullopt,
                               QString userName = {}, QWidget* parent = nullptr);

    // The owner, admin and other sections of `groups` that hold any group.
    static QList<Section> buildSections(const QList<Group>& groups);
    // The group's name, else its id.
    static QString shownName(const Group& group);

    bool isCommonMode() const { return userId_.has_value(); }
    // Accepts when 500 ms passed since the last accepted action (or none was).
    bool passTapGuard();
    QCoro::Task<> openGroupChat(Group group);
    // The long-press menu of the group, behind the tap guard.
    void openGroupMenu(const Group& group);
    QCoro::Task<> confirmQuit(Group group);

    QLineEdit* searchEdit() const { return search_; }
    QPushButton* clearButton() const { return clear_; }
    QScrollArea* listArea() const { return scroll_; }
    // The text of the page's state view ("" while the list shows).
    QString stateText() const;
    bool pagingPending() const { return pagingPending_; }

    void onScroll();

private:
    QCoro::Task<> loadMore();
    // Pages on when the end of the list is in view without a scroll.
    void pageIfUnfilled();
    void rebuild();
    void rebuildJoined();
    void rebuildCommon();
    void clearList();
    QWidget* groupRow(const Group& group, bool ownCard);
    void showState(const QString& text, bool spinner, bool retry);

    QPointer<ProviderContainer> container_;
    std::optional<QString> userId_;
    QString userName_;
    std::optional<qint64> lastTapMs_;
    bool pagingPending_ = false;

    QPushButton* back_ = nullptr;
    QLabel* banner_ = nullptr;
    QLineEdit* search_ = nullptr;
    QPushButton* clear_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* stateView_ = nullptr;
    QLabel* stateLabel_ = nullptr;
    QWidget* stateSpinner_ = nullptr;
    QPushButton* retry_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
};

}  // namespace velora
