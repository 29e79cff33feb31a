#pragma once

#include "features/search/presentation/widgets/search_result_items.h"

#include <QListView>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace velora {

class ProviderContainer;

// The floating panel of search hits under a search field: a child of the
// field's window raised over it (not a pop-up, which would take the keyboard
// from the field). 50 below the anchor's top, 360 to 420 wide, at most 500
// high; hidden while the anchor is not visible. It lists every hit of every
// section and scrolls through them; near the end of the list the next page
// of conversation hits loads, and a change of the search keeps the place the
// list was scrolled to. A press anywhere outside it calls `close`; a tap on a
// row calls `close`, then opens the row.
class DesktopSearchResultsOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kOffsetY = 50;
    static constexpr int kMinWidth = 360;
    static constexpr int kMaxWidth = 420;
    static constexpr int kMaxHeight = 500;

    DesktopSearchResultsOverlay(ProviderContainer& container, QWidget* anchor, std::function<void()> close);
    ~DesktopSearchResultsOverlay() override;

    QListView* list() const { return list_; }
    const SearchResultsModel* model() const { return model_; }
    // Acts as a tap on the row.
    void activateRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void place();
    void onScrolled(int value);

    ProviderContainer& container_;
    QPointer<QWidget> anchor_;
    std::function<void()> close_;
    QWidget* panel_;
    QListView* list_;
    SearchResultsModel* model_;
    bool restoringScroll_ = false;
};

// Opens and closes the overlay of one search field as the search state
// changes: after the change in which the keyword or whether there are hits
// moved, a panel opens for a keyword and closes without one. A panel closed
// by a press outside opens again at the next such change. With
// `onlyWithResults`, a keyword without any hit closes the panel too.
class SearchOverlayHost : public QObject {
    Q_OBJECT
public:
    SearchOverlayHost(ProviderContainer& container, QWidget* anchor, QObject* parent = nullptr,
                      bool onlyWithResults = false);
    ~SearchOverlayHost() override;

    DesktopSearchResultsOverlay* overlay() const { return overlay_; }
    void close();

private:
    void onStateChanged();
    void updateVisibility();

    ProviderContainer& container_;
    QPointer<QWidget> anchor_;
    QPointer<DesktopSearchResultsOverlay> overlay_;
    QString lastKeyword_;
    bool lastHasResults_ = false;
    bool updateScheduled_ = false;
    int updateTurn_ = 0;  // a scheduled update of an earlier turn is dropped
    bool onlyWithResults_ = false;
};

}  // namespace velora
