/*
 * Shows how much space cached media takes, by kind, and clears it by age or as a whole. The page
 * opens on a spinner while loadCacheSize measures the folders in the work pool, then refresh shows
 * the card. Clicks change the selection or the range and end in refresh, which redraws everything
 * from the members. Both clear buttons ask first, then pass through setClearing, clearCaches and
 * finishClearing, which measures again after a success. Disk work stays off the window's thread,
 * and the page is checked for life after each wait.
 */
#include "features/settings/presentation/cache/chat_record_manage_page.h"

#include "features/settings/presentation/pages/settings_pane_parts.h"
#include "platform/async/liveness.h"
#include "platform/async/work_pool.h"
#include "platform/clock/clock.h"
#include "shared/media/media_storage_service.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"
#include "shared/widgets/network_image_cache.h"

#include <QAbstractButton>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

namespace velora {

namespace {

const QColor kBlue(0x1E, 0x88, 0xE5);

// The decorative rings behind the selected size.
class CacheOverviewRing : public QWidget {
public:
    explicit CacheOverviewRing(QWidget* parent) : QWidget(parent) { setFixedSize(180, 180); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        const QPointF c = rect().center() + QPointF(0.5, 0.5);
        // Half of 180 less 6 gives a radius of 84. The pen is 5 wide and reaches 2.5 beyond it, so
        // the outer ring ends at 86.5 and is not cut off by the widget's edge. The smaller circles
        // are painted afterwards because each covers part of the one before.
        const qreal r = std::min(width(), height()) / 2.0 - 6;
        p.setPen(QPen(kBlue, 5));
        p.setBrush(dark ? QColor(0x2A, 0x2A, 0x2E) : QColor(0xF3, 0xF8, 0xFE));
        p.drawEllipse(c, r, r);
        p.setPen(QPen(dark ? QColor(0x44, 0x4A, 0x55) : QColor(0xD6, 0xE8, 0xFA), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r * 0.6, r * 0.6);
        p.setPen(Qt::NoPen);
        p.setBrush(dark ? QColor(0x33, 0x36, 0x3D) : QColor(0xE6, 0xF1, 0xFC));
        p.drawEllipse(c, r * 0.34, r * 0.34);
    }
};

// A square check box: blue with a white tick when checked, outlined otherwise.
class SquareCheck : public QWidget {
public:
    explicit SquareCheck(QWidget* parent) : QWidget(parent) {
        setFixedSize(18, 18);
        // The mark lies on top of its row's button. Letting the mouse through makes a click on the
        // box reach the button, which toggles the kind.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setChecked(bool checked) {
        checked_ = checked;
        update();
    }
    bool isChecked() const { return checked_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of one pixel leaves room for the outline, giving a box from 1 to 17 in the 18
        // pixel widget. The tick then runs from (5, 9) through (8.5, 12.5) to (13.5, 5.5).
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (!checked_) {
            p.setPen(QPen(QColor(0xBB, 0xBB, 0xBB), 1.5));
            p.drawRoundedRect(box, 3, 3);
            return;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        p.drawRoundedRect(box, 3, 3);
        QPainterPath tick;
        tick.moveTo(box.left() + 4, box.center().y());
        tick.lineTo(box.left() + 7.5, box.bottom() - 4.5);
        tick.lineTo(box.right() - 3.5, box.top() + 4.5);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
    }

private:
    bool checked_ = false;
};

QLabel* textLabel(const QString& text, int px, bool bold, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

// The two-argument form of arg() fills both places in one pass. The disabled look is the same grey
// for every button styled here, whatever its own colours.
QString buttonStyle(const QString& background, const QString& text) {
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:6px;}"
                          "QPushButton:disabled{background:#C8C8C8;color:white;}")
        .arg(background, text);
}

}  // namespace

// The keys must match those of the size map, where loadCacheSize looks up "images" by name. The
// list also fixes the order of the rows, and buildCard and refresh both walk it, so a kind added
// here gets its row and its size without further changes.
const QList<CacheKindRow>& cacheKindRows() {
    static const QList<CacheKindRow> rows = {
        {QStringLiteral("images"), QStringLiteral("图片缓存")},
        {QStringLiteral("videos"), QStringLiteral("视频缓存")},
        {QStringLiteral("audios"), QStringLiteral("语音缓存")},
        {QStringLiteral("files"), QStringLiteral("文件缓存")},
    };
    return rows;
}

// Zero days means no age limit, and clearCaches branches on that value. The days also serve as
// keys of the range buttons, so each number may occur only once.
const QList<CacheRangeOption>& cacheRangeOptions() {
    static const QList<CacheRangeOption> options = {
        {7, QStringLiteral("7天前")},
        {30, QStringLiteral("30天前")},
        {90, QStringLiteral("90天前")},
        {0, QStringLiteral("全部")},
    };
    return options;
}

QString cacheKindLabel(const QString& key) {
    for (const CacheKindRow& row : cacheKindRows())
        if (row.key == key) return row.label;
    return QStringLiteral("缓存");
}

QString compactCacheSize(qint64 bytes) {
    QString text = MediaStorageService::formatFileSize(bytes);
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// The number and the unit go to separate labels of different size. A text "1.5 MB" gives "1.5" and
// "MB"; a text without a blank is returned whole as the number, with an empty unit.
std::pair<QString, QString> splitCacheSize(qint64 bytes) {
    const QStringList parts =
        MediaStorageService::formatFileSize(bytes).trimmed().split(QRegularExpression(QStringLiteral("\\s+")));
    if (parts.size() < 2) return {parts.join(QString()), QString()};
    return {parts.first(), parts.mid(1).join(QString())};
}

ChatRecordManagePage::ChatRecordManagePage(ProviderContainer* /*container*/, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chatRecordManagePage"));
    stack_ = new QStackedLayout(this);
    auto* loading = new QWidget(this);
    loading->setMinimumHeight(320);
    auto* loadingLayout = new QVBoxLayout(loading);
    spinner_ = new Spinner(kBlue, 32, loading);
    loadingLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    // The order of insertion matters: the spinner page is index 0 and the card index 1, and
    // refresh selects them by these numbers.
    stack_->addWidget(loading);

    card_ = buildCard();
    stack_->addWidget(centredInScrollArea(card_));

    // The card must exist by now, since refresh writes to its labels and buttons. loadCacheSize is
    // started without being awaited, as a constructor cannot wait; it calls refresh itself when
    // the sizes are in.
    refresh();
    loadCacheSize();
}

QWidget* ChatRecordManagePage::buildCard() {
    // A white rounded panel.
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("cacheCard"));
    card->setStyleSheet(QStringLiteral("#cacheCard{background:white;border-radius:10px;}"));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);

    auto* ring = new CacheOverviewRing(card);
    auto* ringLayout = new QVBoxLayout(ring);
    ringLayout->addStretch();
    auto* figure = new QHBoxLayout;
    figure->setSpacing(2);
    figure->addStretch();
    number_ = textLabel(QString(), 30, true, ring);
    number_->setObjectName(QStringLiteral("cacheOverviewNumber"));
    unit_ = textLabel(QString(), 14, false, ring);
    unit_->setObjectName(QStringLiteral("cacheOverviewUnit"));
    figure->addWidget(number_, 0, Qt::AlignBaseline);
    figure->addWidget(unit_, 0, Qt::AlignBaseline);
    figure->addStretch();
    ringLayout->addLayout(figure);
    QLabel* caption = textLabel(QStringLiteral("已选缓存"), 12, false, ring);
    caption->setAlignment(Qt::AlignCenter);
    caption->setStyleSheet(QStringLiteral("color:#888888;"));
    ringLayout->addWidget(caption);
    ringLayout->addStretch();
    layout->addWidget(ring, 0, Qt::AlignHCenter);

    layout->addWidget(textLabel(QStringLiteral("缓存分类"), 15, true, card));
    for (const CacheKindRow& kind : cacheKindRows()) {
        auto* row = new QPushButton(card);
        row->setObjectName(QStringLiteral("cacheKindRow_") + kind.key);
        row->setFlat(true);
        row->setFixedHeight(44);
        row->setCursor(Qt::PointingHandCursor);
        row->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;}"));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(4, 0, 4, 0);
        auto* mark = new SquareCheck(row);
        rowLayout->addWidget(mark);
        QLabel* label = textLabel(kind.label, 14, false, row);
        // The labels cover much of the button, so they let the mouse through like the check mark
        // does. Without this a click on the text might not toggle the row.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        rowLayout->addWidget(label, 1);
        QLabel* size = textLabel(QString(), 14, false, row);
        size->setAttribute(Qt::WA_TransparentForMouseEvents);
        size->setStyleSheet(QStringLiteral("color:#888888;"));
        rowLayout->addWidget(size);
        const QString key = kind.key;
        connect(row, &QPushButton::clicked, this, [this, key] { toggleKind(key); });
        // These three maps are filled for every kind in the list. refresh indexes them without a
        // null check and relies on that.
        rows_.insert(key, row);
        rowSizes_.insert(key, size);
        marks_.insert(key, mark);
        layout->addWidget(row);
    }

    layout->addWidget(textLabel(QStringLiteral("清理范围"), 15, true, card));
    auto* rangeRow = new QHBoxLayout;
    rangeRow->setSpacing(10);
    for (const CacheRangeOption& option : cacheRangeOptions()) {
        auto* button = new QPushButton(option.label, card);
        button->setFixedHeight(32);
        button->setMinimumWidth(76);
        button->setCursor(Qt::PointingHandCursor);
        const int days = option.days;
        connect(button, &QPushButton::clicked, this, [this, days] { selectRange(days); });
        ranges_.insert(days, button);
        rangeRow->addWidget(button);
    }
    rangeRow->addStretch();
    layout->addLayout(rangeRow);
    rangeLine_ = textLabel(QString(), 13, false, card);
    rangeLine_->setStyleSheet(QStringLiteral("color:#888888;"));
    layout->addWidget(rangeLine_);

    clearRange_ = new QPushButton(QStringLiteral("清理选中缓存"), card);
    clearRange_->setObjectName(QStringLiteral("clearRangeButton"));
    clearRange_->setFixedHeight(40);
    clearRange_->setStyleSheet(buttonStyle(QStringLiteral("#1E88E5"), QStringLiteral("white")));
    auto* spinnerLayout = new QHBoxLayout(clearRange_);
    clearRangeSpinner_ = new Spinner(Qt::white, 18, clearRange_);
    // The spinner sits inside the button and starts hidden. While clearing runs, refresh empties
    // the button's text and shows the spinner in its place.
    spinnerLayout->addWidget(clearRangeSpinner_, 0, Qt::AlignCenter);
    clearRangeSpinner_->hide();
    connect(clearRange_, &QPushButton::clicked, this, [this] { clearByRange(); });
    layout->addWidget(clearRange_);

    clearAll_ = new QPushButton(QStringLiteral("清空全部缓存"), card);
    clearAll_->setObjectName(QStringLiteral("clearAllButton"));
    clearAll_->setFixedHeight(40);
    clearAll_->setStyleSheet(buttonStyle(QStringLiteral("#FFECEC"), QStringLiteral("#E53935")));
    connect(clearAll_, &QPushButton::clicked, this, [this] { clearAll(); });
    layout->addWidget(clearAll_);
    return card;
}

// A selected kind that the last measurement did not report counts as zero bytes.
qint64 ChatRecordManagePage::selectedSize() const {
    qint64 sum = 0;
    for (const QString& key : selected_) sum += sizes_.value(key, 0);
    return sum;
}

void ChatRecordManagePage::toggleKind(const QString& key) {
    // remove() returns false when the key was not in the set, so a single lookup decides between
    // taking it out and putting it in.
    if (!selected_.remove(key)) selected_.insert(key);
    refresh();
}

void ChatRecordManagePage::selectRange(int days) {
    rangeDays_ = days;
    refresh();
}

QAbstractButton* ChatRecordManagePage::kindRow(const QString& key) const { return rows_.value(key); }
QAbstractButton* ChatRecordManagePage::rangeButton(int days) const { return ranges_.value(days); }
QString ChatRecordManagePage::rowSizeText(const QString& key) const {
    // value() gives null for an unknown key and adds no entry, unlike operator[], so asking for a
    // kind without a row yields an empty text.
    const QLabel* label = rowSizes_.value(key);
    return label ? label->text() : QString();
}
QString ChatRecordManagePage::overviewNumber() const { return number_->text(); }
QString ChatRecordManagePage::overviewUnit() const { return unit_->text(); }
QString ChatRecordManagePage::rangeLine() const { return rangeLine_->text(); }

// Rebuilds the whole display from the members and changes none of them besides the widgets, so it
// may be called after any change and any number of times.
void ChatRecordManagePage::refresh() {
    stack_->setCurrentIndex(loading_ ? 0 : 1);
    const auto [number, unit] = splitCacheSize(selectedSize());
    number_->setText(number);
    unit_->setText(unit);
    for (const CacheKindRow& kind : cacheKindRows()) {
        rowSizes_[kind.key]->setText(compactCacheSize(sizes_.value(kind.key, 0)));
        // SquareCheck is private to this file and the map holds its marks under a wider type. The
        // cast is unchecked and is right only because buildCard puts nothing else into the map.
        static_cast<SquareCheck*>(marks_[kind.key])->setChecked(selected_.contains(kind.key));
    }
    QString label;
    for (const CacheRangeOption& option : cacheRangeOptions()) {
        const bool current = option.days == rangeDays_;
        if (current) label = option.label;
        ranges_[option.days]->setStyleSheet(
            current ? QStringLiteral("QPushButton{background:#1E88E5;color:white;border:none;border-radius:6px;}")
                    : QStringLiteral("QPushButton{background:#F2F3F5;color:#333333;border:none;border-radius:6px;}"));
    }
    rangeLine_->setText(QStringLiteral("将删除 ") + label + QStringLiteral(" 的缓存文件"));
    clearRange_->setEnabled(!clearing_);
    clearRange_->setText(clearing_ ? QString() : QStringLiteral("清理选中缓存"));
    clearRangeSpinner_->setVisible(clearing_);
    // Clearing everything is offered only when something was measured, and clearAll repeats the
    // same test. Both buttons are off while a clearing runs, whichever of them started it.
    clearAll_->setEnabled(!clearing_ && total_ != 0);
}

void ChatRecordManagePage::setClearing(bool clearing) {
    clearing_ = clearing;
    refresh();
}

QCoro::Task<> ChatRecordManagePage::loadCacheSize() {
    const CallGuard guard(this);
    // The pictures the client fetched on its own (avatars, covers, pictures
    // in bubbles and rich texts) are kept by the picture loader: pictures too.
    auto walking = QtConcurrent::run(workPool(), [pictures = NetworkImageCache::instance().diskFolder()] {
        QMap<QString, qint64> sizes = MediaStorageService::getCacheSizeByType();
        // operator[] creates a zero entry if no pictures were reported, so the addition works
        // either way. With 300 bytes of stored images and 200 in the loader's folder, the row
        // counts 500.
        sizes[QStringLiteral("images")] += MediaStorageService::folderBytes(pictures);
        return sizes;
    });
    const QMap<QString, qint64> sizes = co_await walking;
    if (!guard) co_return;
    qint64 total = 0;
    for (qint64 value : sizes) total += value;
    sizes_ = sizes;
    total_ = total;
    // Kinds that hold data are preselected only when nothing is selected. A choice the user made
    // therefore survives the new measurement after a clearing.
    if (selected_.isEmpty()) {
        for (const CacheKindRow& kind : cacheKindRows())
            if (sizes_.value(kind.key, 0) > 0) selected_.insert(kind.key);
    }
    loading_ = false;
    refresh();
}

QCoro::Task<> ChatRecordManagePage::clearByRange() {
    if (clearing_) co_return;
    // The range is copied before the dialog opens, so what gets deleted matches the text the user
    // agreed to, even if rangeDays_ changes in the meantime.
    const int days = rangeDays_;
    QString label;
    for (const CacheRangeOption& option : cacheRangeOptions())
        if (option.days == days) label = option.label;
    const QString text = days != 0
                             ? QStringLiteral("将删除 ") + label + QStringLiteral(" 的缓存文件，删除后需要重新下载。")
                             : QStringLiteral("确定要清空全部缓存吗？删除后图片、视频等需要重新下载。");
    const CallGuard guard(this);
    const std::optional<bool> confirmed =
        co_await DialogUtil::showConfirmDialog(this, QStringLiteral("清理缓存"), text, QStringLiteral("删除"), true);
    // A dialog closed without an answer gives an empty optional, which also differs from true and
    // counts as a refusal. clearing_ is tested again because another clearing may have begun while
    // the dialog was open.
    if (!guard || confirmed != true || clearing_) co_return;
    setClearing(true);
    auto clearing = clearCaches(days);
    const bool done = co_await clearing;
    if (!guard) co_return;
    co_await finishClearing(done, QStringLiteral("缓存清理成功"), QStringLiteral("缓存清理失败"));
}

QCoro::Task<> ChatRecordManagePage::clearAll() {
    if (clearing_ || total_ == 0) co_return;
    const QString text = QStringLiteral("确定要清空所有缓存文件吗？共 ") + MediaStorageService::formatFileSize(total_) +
                         QStringLiteral("，删除后图片、视频等需要重新下载。");
    const CallGuard guard(this);
    const std::optional<bool> confirmed = co_await DialogUtil::showConfirmDialog(
        this, QStringLiteral("清空全部缓存"), text, QStringLiteral("全部清空"), true);
    if (!guard || confirmed != true || clearing_) co_return;
    setClearing(true);
    // Passes zero and so ignores the range chosen on the card.
    auto clearing = clearCaches(0);
    const bool done = co_await clearing;
    if (!guard) co_return;
    co_await finishClearing(done, QStringLiteral("缓存已全部清空"), QStringLiteral("清空失败"));
}

// Reads no member of the page, so the deletion can finish even if the page is destroyed meanwhile.
// The callers test their guard afterwards.
QCoro::Task<bool> ChatRecordManagePage::clearCaches(int days) {
    bool done = false;
    if (days != 0) {
        auto clearing = QtConcurrent::run(workPool(), [days] { return MediaStorageService::clearOldCache(days); });
        const int deleted = co_await clearing;
        // A count of zero is a success too: there was simply nothing old enough. Only a negative
        // count is treated as a failure.
        done = deleted >= 0;
    } else {
        auto clearing = QtConcurrent::run(workPool(), [] { return MediaStorageService::clearAllCache(); });
        done = co_await clearing;
    }
    // The picture loader's files, and what it holds in their place, go with
    // the rest: the pictures are fetched again when they are shown again.
    const std::optional<qint64> before =
        days != 0 ? std::optional(Clock::instance().nowMs() - qint64(days) * 24 * 60 * 60 * 1000) : std::nullopt;
    auto clearingPictures = NetworkImageCache::instance().clearDisk(before);
    const bool picturesDone = co_await clearingPictures;
    // The pictures are cleared even when the first step failed, but success is reported only if
    // both steps worked.
    co_return done && picturesDone;
}

// The texts are taken by value, so they live in the coroutine itself. The buttons are released
// before the sizes are read again, and a failure keeps the figures of the last measurement.
QCoro::Task<> ChatRecordManagePage::finishClearing(bool done, QString success, QString failure) {
    setClearing(false);
    ToastUtils::showCenterToast(this, done ? success : failure);
    if (done) co_await loadCacheSize();
}

}  // namespace velora
