#pragma once

#include <QListView>
#include <QString>

#include <optional>

namespace velora {

class ConversationListModel;

// The list view of the conversation list. Every row is as tall as the next,
// so new content in a row never moves another: a change repaints the changed
// rows that are in view and lays nothing out again, whatever the number of
// rows it spans. (QListView lays out every row of the list on each change,
// and below it each changed row's place is worked out one by one.) Rows
// inserted or removed, a new row height (doItemsLayout) and a resize still
// lay the list out.
//
// Scrolled away from the top, the view keeps the row under its top edge
// where it is when rows move, come or go outside the rows in view (a row
// going to the top, a new conversation, one deleted), so that the row under
// the pointer stays the one the person sees there. At the top it stays at
// the top, where the newest rows come in.
class ConversationListView : public QListView {
    Q_OBJECT
public:
    explicit ConversationListView(QWidget* parent = nullptr);

    void doItemsLayout() override;

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The row under the top edge, how far the edge lies inside it, and the
    // rows on either side of it, which tell whether it moved by itself.
    struct Anchor {
        int row = 0;
        int inset = 0;
        QString above;
        QString top;
        QString below;
    };
    const ConversationListModel* rows() const;
    int rowHeight() const;
    // Takes the anchor from the scroll position; none at the top of the list.
    void noteAnchor();
    // Scrolls so that the anchor's row is where it was, after the rows changed.
    void keepAnchor();

    std::optional<Anchor> anchor_;
    // The view's own scrolling (a layout, keeping the anchor) is not the person's.
    bool ownScroll_ = false;
};

}  // namespace velora
