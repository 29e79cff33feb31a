#pragma once

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

namespace velora::test {

// A scroll area showing one column of rows, each under the one before with
// no space between them; `column` is the rows' parent.
struct ScrollColumn {
    QScrollArea area;
    QWidget* column = new QWidget;

    ScrollColumn() {
        area.setFrameShape(QFrame::NoFrame);
        area.setWidgetResizable(true);
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        area.setWidget(column);
    }
    void add(QWidget* row) { column->layout()->addWidget(row); }
};

}  // namespace velora::test
