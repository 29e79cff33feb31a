#pragma once

#include <QListView>

namespace velora {

// The list view of the conversation list. Every row is as tall as the next,
// so new content in a row never moves another: a change repaints the changed
// rows that are in view and lays nothing out again, whatever the number of
// rows it spans. (QListView lays out every row of the list on each change,
// and below it each changed row's place is worked out one by one.) Rows
// inserted or removed, a new row height (doItemsLayout) and a resize still
// lay the list out.
class ConversationListView : public QListView {
    Q_OBJECT
public:
    explicit ConversationListView(QWidget* parent = nullptr);

protected:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
};

}  // namespace velora
