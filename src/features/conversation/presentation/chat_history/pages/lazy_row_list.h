#pragma once

#include <QAbstractItemModel>
#include <QList>
#include <QPointer>
#include <QScrollArea>

#include <functional>

class QVBoxLayout;

namespace velora {

// A list of row widgets over a model that builds rows only as the list is
// scrolled towards them: those in view and a margin below it. Rows are built
// from the top; inserted rows after the built ones wait until they are near,
// anything else builds the list again.
class LazyRowList : public QScrollArea {
    Q_OBJECT
public:
    using RowFactory = std::function<QWidget*(int row)>;
    static constexpr int kOverscan = 300;

    explicit LazyRowList(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model);
    void setRowFactory(RowFactory factory) { factory_ = std::move(factory); }
    // Builds every built row again (what they show changed).
    void rebuildRows();

    QWidget* rowWidget(int row) const { return row < rows_.size() ? rows_.at(row) : nullptr; }
    int liveRowCount() const { return int(rows_.size()); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void reset();
    void onRowsInserted(int first, int last);
    void onRowsRemoved(int first, int last);
    // Builds rows until the built ones reach the margin below the view.
    void fill();

    QPointer<QAbstractItemModel> model_;
    RowFactory factory_;
    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QList<QWidget*> rows_;
    QList<QMetaObject::Connection> connections_;
};

}  // namespace velora
