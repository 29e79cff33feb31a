#pragma once

#include "features/chat/presentation/pages/desktop/file_preview_data.h"

#include <QFrame>
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace velora {

// Over the message area while files are dragged over the page: a
// translucent veil with "释放以发送文件". The mouse goes through it.
class DragOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DragOverlay(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The waiting files above the input bar: a header with their count and a
// control that drops them all, then one row of 80 × 80 cards.
class DropFilesPanel : public QFrame {
    Q_OBJECT
public:
    explicit DropFilesPanel(QWidget* parent);
    void setFiles(const QList<FilePreviewData>& files);
    QLabel* header() const { return header_; }

Q_SIGNALS:
    void removeRequested(int index);
    void clearRequested();

private:
    QWidget* buildCard(const FilePreviewData& file, int index);

    QLabel* header_ = nullptr;
    QWidget* row_ = nullptr;
    QHBoxLayout* cards_ = nullptr;
};

}  // namespace velora
