/*
 * Paints the veil shown while files are dragged and builds the strip of cards for the files
 * waiting to be sent. DropFilesPanel::setFiles throws the old cards away and builds one per file,
 * each drawn once into a pixmap, so new contents always mean new cards. The panel keeps no copy of
 * the list: a card knows only the index it was built with, and clicks leave as signals. The owner
 * changes its list and calls setFiles again, which brings header, cards and indexes back in step.
 */
#include "features/chat/presentation/pages/desktop/drop_files_view.h"

#include "shared/media/raster_picture.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPixmap>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace velora {

namespace {
// Side of a card in pixels. The decode size, the crop, the painting and the height of the scroll
// area all derive from it.
constexpr int kCard = 80;

// Only a raster picture (by its bytes, within the decode bounds) shows: it is
// what goes as a picture.
QPixmap croppedImage(const QString& path) {
    // The callback asks for a size that just covers the card with its proportions kept: 400 × 200
    // becomes 160 × 80, so the shorter side fits and the longer one is cut below.
    const std::optional<QImage> read =
        readRasterFile(path, [](QSize size) { return size.scaled(kCard, kCard, Qt::KeepAspectRatioByExpanding); });
    // The null pixmap is what makes buildCard fall back to a drawn face.
    if (!read) return {};
    const QImage& image = *read;
    // Takes the middle square: from 160 × 80 the crop starts at x = (160 - 80) / 2 = 40 and y = 0.
    const QRect crop((image.width() - kCard) / 2, (image.height() - kCard) / 2, kCard, kCard);
    return QPixmap::fromImage(image.copy(crop));
}
}  // namespace

DragOverlay::DragOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatDragOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent) {
        // No layout holds the veil, so it follows its parent's size through this filter; the
        // geometry set next only covers the time until the first resize.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    // The explicit hide keeps the veil from appearing together with its parent; it takes a show
    // call of its own.
    hide();
}

bool DragOverlay::eventFilter(QObject* watched, QEvent* event) {
    // The parent already has its new size when the resize event arrives, so rect() is current. The
    // event is not swallowed, and the parent still handles it.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void DragOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(103, 80, 164, 28));
    const QRectF box = QRectF(rect()).adjusted(12, 12, -12, -12);
    p.setPen(QPen(QColor(103, 80, 164), 2, Qt::DashLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 12, 12);
    const QPointF centre = box.center();
    // A download arrow over the text.
    p.setPen(QPen(QColor(103, 80, 164), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The drawing hangs on the centre of the dashed box: shaft from 48 to 16 above it, the line
    // under the arrow 8 above it, the text from 4 to 32 below it. Moving one part means checking
    // the others for overlap.
    p.drawLine(QPointF(centre.x(), centre.y() - 48), QPointF(centre.x(), centre.y() - 16));
    p.drawPolyline(QPolygonF{QPointF(centre.x() - 12, centre.y() - 28), QPointF(centre.x(), centre.y() - 16),
                             QPointF(centre.x() + 12, centre.y() - 28)});
    p.drawLine(QPointF(centre.x() - 18, centre.y() - 8), QPointF(centre.x() + 18, centre.y() - 8));
    QFont font = p.font();
    font.setPixelSize(16);
    p.setFont(font);
    p.setPen(QColor(103, 80, 164));
    p.drawText(QRectF(box.left(), centre.y() + 4, box.width(), 28), Qt::AlignCenter, QStringLiteral("释放以发送文件"));
}

DropFilesPanel::DropFilesPanel(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("chatDropFilesPanel"));
    setStyleSheet(QStringLiteral("#chatDropFilesPanel{background:#FAFAFA;border-top:1px solid #EDEDED;}"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    auto* clip = new QLabel(QStringLiteral("📎"), this);
    head->addWidget(clip);
    header_ = new QLabel(this);
    header_->setObjectName(QStringLiteral("chatDropFilesHeader"));
    header_->setStyleSheet(QStringLiteral("font-size:13px;color:#333333;"));
    head->addWidget(header_, 1);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("chatDropFilesClear"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(QStringLiteral("清空"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &DropFilesPanel::clearRequested);
    head->addWidget(close);
    column->addLayout(head);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // Exactly one row: 6 of top margin in the row plus a holder of kCard + 6 makes 92.
    scroll->setFixedHeight(kCard + 12);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent; setWidget below hands it to the scroll area, which then owns it.
    row_ = new QWidget;
    row_->setObjectName(QStringLiteral("chatDropFilesRow"));
    row_->setStyleSheet(QStringLiteral("#chatDropFilesRow{background:transparent;}"));
    cards_ = new QHBoxLayout(row_);
    cards_->setContentsMargins(0, 6, 6, 0);
    cards_->setSpacing(8);
    scroll->setWidget(row_);
    column->addWidget(scroll);
}

void DropFilesPanel::setFiles(const QList<FilePreviewData>& files) {
    header_->setText(QStringLiteral("待发送文件 (") + QString::number(files.size()) + QLatin1Char(')'));
    // takeAt gives up the layout item, so it is deleted here. Its widget goes through deleteLater
    // because this call may come out of a click on that very card's remove button, which must
    // outlive its own signal. The closing stretch is an item without a widget.
    while (QLayoutItem* item = cards_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    // The position in the list becomes the card's index, the number removeRequested reports.
    for (int i = 0; i < files.size(); ++i) cards_->addWidget(buildCard(files[i], i));
    // Keeps a few cards together at the left; the loop above takes it out again on the next call.
    cards_->addStretch(1);
}

QWidget* DropFilesPanel::buildCard(const FilePreviewData& file, int index) {
    // The card with room for the remove control over its top right corner.
    auto* holder = new QWidget(row_);
    // 86 × 86: the card sits 6 below the top, and the 18 wide remove button starts at x = 68, so
    // it reaches 6 past the card's right and upper edges.
    holder->setFixedSize(kCard + 6, kCard + 6);
    auto* card = new QLabel(holder);
    card->setObjectName(QStringLiteral("dropFileCard_") + file.type);
    card->setGeometry(0, 6, kCard, kCard);
    card->setAlignment(Qt::AlignCenter);
    card->setProperty("fileType", file.type);

    QPixmap face;
    // A picture is its own face, while a video needs a thumbnail file that exists. Whatever cannot
    // be read leaves the face null.
    if (file.type == QLatin1String("image")) face = croppedImage(file.path);
    if (file.type == QLatin1String("video") && file.thumb && QFileInfo(file.thumb.value()).isFile())
        face = croppedImage(*file.thumb);
    const bool isVideo = file.type == QLatin1String("video");
    // Also true for an "image" whose bytes could not be read: it gets the file icon and its name
    // instead of an empty card.
    const bool fileIcon = face.isNull() && !isVideo;

    QPixmap canvas(kCard, kCard);
    canvas.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the canvas is given to the card.
        QPainter p(&canvas);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clipPath;
        clipPath.addRoundedRect(QRectF(0, 0, kCard, kCard), 8, 8);
        // The clip stays on for the rest of the painting, so the size strip at the bottom gets
        // rounded corners too.
        p.setClipPath(clipPath);
        if (!face.isNull()) {
            p.drawPixmap(0, 0, face);
        } else if (isVideo) {
            p.fillRect(canvas.rect(), QColor(0x9E, 0x9E, 0x9E));
            // A camera: body and lens.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 200));
            p.drawRoundedRect(QRectF(20, 14, 28, 18), 3, 3);
            p.drawPolygon(QPolygonF{QPointF(50, 23), QPointF(60, 16), QPointF(60, 30)});
        } else {
            p.fillRect(canvas.rect(), QColor(0xF0, 0xF0, 0xF0));
            const QIcon icon = holder->style()->standardIcon(QStyle::SP_FileIcon);
            p.drawPixmap(24, 8, icon.pixmap(32, 32));
            QFont font = p.font();
            font.setPixelSize(11);
            p.setFont(font);
            p.setPen(QColor(0x33, 0x33, 0x33));
            p.drawText(QRectF(4, 42, kCard - 8, 16), Qt::AlignCenter,
                       p.fontMetrics().elidedText(file.name, Qt::ElideRight, kCard - 8));
        }
        // The play mark lies over a thumbnail and over the grey face alike. Its disc is centred at
        // (40, 36), 4 above the middle, and ends at y = 50, clear of the size strip that starts at
        // 62.
        if (isVideo) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 120));
            p.drawEllipse(QPointF(kCard / 2.0, kCard / 2.0 - 4), 14, 14);
            p.setBrush(Qt::white);
            // Shifted 1 to the right of the disc's centre, as the triangle's weight lies towards
            // its left edge.
            const QPointF c(kCard / 2.0 + 1, kCard / 2.0 - 4);
            p.drawPolygon(QPolygonF{c + QPointF(-5, -7), c + QPointF(7, 0), c + QPointF(-5, 7)});
        }
        // The size along the bottom.
        p.fillRect(QRectF(0, kCard - 18, kCard, 18), QColor(0, 0, 0, fileIcon ? 60 : 110));
        QFont font = p.font();
        font.setPixelSize(11);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, kCard - 18, kCard, 18), Qt::AlignCenter, file.displaySize());
    }
    card->setPixmap(canvas);
    card->setToolTip(file.name);

    auto* remove = new QToolButton(holder);
    remove->setObjectName(QStringLiteral("dropFileRemove"));
    remove->setText(QStringLiteral("✕"));
    remove->setGeometry(kCard - 12, 0, 18, 18);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setStyleSheet(QStringLiteral("QToolButton{background:#FF4757;color:white;border:none;border-radius:9px;"
                                         "font-size:10px;}"));
    // The index is fixed when the card is built. Once file 0 of three is gone, the old card 1
    // stands for position 0, so setFiles has to run before another click is taken.
    connect(remove, &QToolButton::clicked, this, [this, index]() { Q_EMIT removeRequested(index); });
    return holder;
}

}  // namespace velora
