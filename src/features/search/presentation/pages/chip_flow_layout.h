#pragma once

#include <QLayout>
#include <QList>

namespace velora {

// Lays its items out left to right at their preferred sizes and starts a new
// line when the next one does not fit the width.
class ChipFlowLayout : public QLayout {
public:
    explicit ChipFlowLayout(QWidget* parent, int spacing = 8);
    ~ChipFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;

private:
    // Places (or only measures) the items inside `rect`; answers the height used.
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int gap_;
};

}  // namespace velora
