/*
 * Paints the file card and moves it between not downloaded, downloading and downloaded. Upload
 * progress, download progress and the local path are the state; the status shown is worked out
 * from them on demand, and a refresh after a change updates spinner, cursor and painting. A
 * download is either the card's own, awaited in a coroutine, or one started elsewhere, followed
 * through a listener whose id the card holds. Both go by the same media key and cache name.
 * Callbacks and coroutines can outlive the card, so they check that it still exists before
 * touching it.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/file_message.h"

#include "domain/chat/media_item.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_parts.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"
#include "shared/media/file_url_util.h"
#include "shared/media/media_storage_service.h"
#include "shared/utils/dialog_util.h"
#include "shared/utils/toast_utils.h"
#include "shared/widgets/controls.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>

#include <algorithm>
#include <utility>

namespace velora {

namespace {
constexpr int kPadding = 12;
constexpr int kIconBoxWidth = 46;
constexpr int kIconBoxHeight = 42;
constexpr int kRing = 20;
constexpr int kNameSize = 16;
constexpr int kSmallSize = 12;
const QColor kFileBlue{0x1E, 0x6F, 0xFF};

QFont sized(QFont f, int pixels) {
    f.setPixelSize(pixels);
    return f;
}

// The name in at most two lines of `width`, the second cut with an ellipsis.
QStringList nameLines(const QString& name, const QFont& font, int width) {
    const QFontMetrics fm(font);
    QTextLayout layout(name, font);
    QTextOption option;
    // A long name without spaces may break anywhere, so it cannot run out of the card.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width has to be set before the line's length is read, as it decides where the line
        // ends.
        line.setLineWidth(width);
        if (lines.size() == 1) {
            // Takes the whole rest of the name, not just what wrapped onto this line, so the
            // ellipsis appears exactly when the rest does not fit.
            lines.append(fm.elidedText(name.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        lines.append(name.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}
}  // namespace

FileMessageWidget::FileMessageWidget(ChatMessage message, QWidget* parent)
    : QWidget(parent),
      message_(std::move(message)),
      displayName_(displayFileName(message_.fileName())),
      opener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      spinner_(new Spinner(kFileBlue, kRing, this)) {
    initMessageIcons();
    spinner_->hide();
    // The size has to be fixed before the spinner is placed, since its position is derived from
    // width and height.
    setFixedSize(sizeHint());
    // Centres the ring in the icon box: on a card 260 wide, 260 - 12 - 46 + 13 = 215, which puts
    // the ring's middle at 225, the middle of the box.
    spinner_->move(width() - kPadding - kIconBoxWidth + (kIconBoxWidth - kRing) / 2,
                   (height() - kRing) / 2);
    QPointer<FileMessageWidget> self(this);
    watchUploadProgress(this, message_, [self](std::optional<int> progress) {
        if (!self) return;
        self->uploadProgress_ = progress;
        self->refresh();
    });
    // Picks up a download that is already running, then looks for a finished file, which takes
    // precedence.
    checkFileExists(true);
    refresh();
    // A download of this file asked for elsewhere (复制, 另存为) shows here too.
    MediaStorageService::watchFileDownloads(fileKeyOf(message_), cacheFileName(), this,
                                            [self] { if (self) self->followDownload(); });
}

// Only a followed download leaves an id to remove. Key and name must be the ones it was added
// with; both come from the message, which the card does not change.
FileMessageWidget::~FileMessageWidget() {
    if (listenerId_ && !message_.msgId().isEmpty())
        MediaStorageService::removeFileProgressListener(fileKeyOf(message_), cacheFileName(), *listenerId_);
}

// Uses the message's raw name, not the display name. Lookups, listeners and downloads all take the
// name from here, so they mean the same cache entry.
QString FileMessageWidget::cacheFileName() const {
    const QString name = message_.fileName().value_or(QString());
    return name.isEmpty() ? QStringLiteral("未知文件") : name;
}

std::optional<QString> FileMessageWidget::effectiveLocalPath() const {
    // The cached copy found or downloaded by the card comes before the sender's original file.
    if (localPath_) return localPath_;
    // Only this device's own message may point at a file of this machine.
    if (isOwnLocalFile(message_, message_.fileUrl())) return message_.fileUrl();
    return std::nullopt;
}

bool FileMessageWidget::isDownloaded() const { return effectiveLocalPath().has_value(); }

// Nothing is stored: painting, cursor and tap each ask again, so they follow the same rule on the
// current state.
FileCardStatus FileMessageWidget::cardStatus() const {
    return fileCardStatus({.isSelf = message_.isSelf(),
                           .status = message_.status(),
                           .urlEmpty = message_.fileUrl().value_or(QString()).isEmpty(),
                           .payloadUploading = payloadSaysUploading(message_.customData()),
                           .uploadProgress = uploadProgress_,
                           .downloadProgress = downloadProgress_,
                           .downloaded = isDownloaded()});
}

QSize FileMessageWidget::sizeHint() const {
    const QFontMetrics fm(sized(font(), kNameSize));
    // Three paddings and the icon box, 3 * 12 + 46 = 82. A name 100 wide would give 182 and is
    // raised to 200; one of 300 would give 382, is cut to 260 and leaves 178 for the text.
    const int chrome = kPadding * 3 + kIconBoxWidth;
    const int width = std::clamp(fm.horizontalAdvance(displayName_) + chrome, kMinWidth, kMaxWidth);
    // Wraps at the same text width as painting does; otherwise the height would allow for a
    // different number of lines than are drawn.
    const int lines = nameLines(displayName_, sized(font(), kNameSize), width - chrome).size();
    const int height = kPadding * 2 + lines * fm.height() + 4 + QFontMetrics(sized(font(), kSmallSize)).height();
    return QSize(width, std::max(kMinHeight, height));
}

void FileMessageWidget::refresh() {
    const FileCardStatus status = cardStatus();
    // A negative ring means progress of unknown extent and shows the spinner; from 0 up, painting
    // draws the ring instead, so the two never appear together.
    spinner_->setVisible(status.ring && *status.ring < 0);
    setCursor(status.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
    Q_EMIT stateChanged();
}

void FileMessageWidget::checkFileExists(bool restore) {
    // Comes before the lookup, so that a file found there clears the progress restored here.
    if (restore) restoreActiveDownload();
    const std::optional<QString> path = MediaStorageService::getFilePath(
        fileKeyOf(message_), message_.timestamp(), MediaStorageService::fileExtension(cacheFileName()));
    // A miss changes nothing: an earlier path and a running progress stay as they are.
    if (!path) return;
    localPath_ = path;
    downloadProgress_.reset();
    refresh();
}

// Call this only while no listener id is held: the assignment would overwrite the id, and its
// listener could no longer be removed.
void FileMessageWidget::restoreActiveDownload() {
    if (message_.msgId().isEmpty()) return;
    const MediaKey id = fileKeyOf(message_);
    const QString name = cacheFileName();
    if (MediaStorageService::isFileDownloading(id, name)) {
        QPointer<FileMessageWidget> self(this);
        listenerId_ = MediaStorageService::addFileProgressListener(id, name, [self](int value) {
            if (self && value >= 0) self->onDownloadProgress(value);
        });
        if (listenerId_) {
            // A progress not yet known, or a negative one for an unknown size, starts at 0.
            downloadProgress_ = std::clamp(MediaStorageService::getFileDownloadProgress(id, name).value_or(0), 0, 100);
            refresh();
            return;
        }
        downloadProgress_.reset();
    }
    // Reached when no download is being followed; drops what progress the service still holds for
    // this file.
    MediaStorageService::clearFileDownloadProgress(id, name);
}

// The notice does not say whether a download began or ended, so the service is asked.
void FileMessageWidget::followDownload() {
    if (MediaStorageService::isFileDownloading(fileKeyOf(message_), cacheFileName())) {
        // Started elsewhere: its progress shows here. The card's own
        // download shows its progress already.
        if (!downloadProgress_ && !listenerId_) restoreActiveDownload();
        return;
    }
    // Ended: the card shows the file when it is there now. A download the
    // card only followed takes its progress with it; the card's own ends
    // where it was started.
    if (std::exchange(listenerId_, std::nullopt)) downloadProgress_.reset();
    checkFileExists(false);
    // The lookup refreshes only when it finds the file; this one also shows the progress cleared
    // after a download that left none.
    refresh();
}

void FileMessageWidget::onDownloadProgress(int value) {
    downloadProgress_ = std::clamp(value, 0, 100);
    refresh();
    // If the file is not in place yet, the card stays at 100 until the end of the download is
    // handled.
    if (value >= 100) checkFileExists(false);
}

QCoro::Task<> FileMessageWidget::handleDownload() {
    // Progress alone does not mean a running download: the card's own leaves it at 100 when it
    // succeeds, so the file has to be missing as well.
    if (downloadProgress_ && !isDownloaded()) co_return;
    if (isDownloaded()) {
        co_await showPreviewDialog();
        co_return;
    }
    if (message_.fileUrl().value_or(QString()).isEmpty()) {
        ToastUtils::showCenterToast(this, QStringLiteral("文件URL为空"));
        co_return;
    }
    const CallGuard guard(this);
    const QString content = QStringLiteral("文件名: ") + displayName_ + QStringLiteral("\n大小: ") + formattedSize();
    const std::optional<bool> accepted =
        co_await DialogUtil::showConfirmDialog(this, QStringLiteral("接收文件"), content, QStringLiteral("接收"));
    // The card may be gone once the dialog closes, so the guard is tested first. A dialog that
    // ends without an answer counts as a refusal.
    if (!guard || !accepted || !*accepted) co_return;
    co_await startDownload();
}

QCoro::Task<> FileMessageWidget::startDownload() {
    const QString url = message_.fileUrl().value_or(QString());
    if (url.isEmpty()) co_return;
    // Set before the service is called: the start notice then finds progress here and does not add
    // a listener to the card's own download.
    downloadProgress_ = 0;
    refresh();
    QPointer<FileMessageWidget> self(this);
    // Negative values (kilobytes of a download of unknown size) are not shown.
    const std::function<void(int)> onProgress = [self](int value) {
        if (self && value >= 0 && value <= 100) self->onDownloadProgress(value);
    };
    const CallGuard guard(this);
    // Stays as constructed when the URL is not fetched; the path test below then handles it
    // together with failed downloads.
    MediaDownload fetched;
    // Only http(s) is fetched: the URL is data from the sender.
    if (isWebUrl(url))
        fetched = co_await MediaStorageService::downloadFile(cacheFileName(), fileKeyOf(message_), onProgress,
                                                             message_.timestamp(), url, message_.fileSize());
    // From here on members are used again, so a card destroyed during the download must stop at
    // this point.
    if (!guard) co_return;
    const std::optional<QString>& path = fetched.path;
    if (!path) {
        // Back to the state before the tap, so the card can be tapped for another try.
        downloadProgress_.reset();
        localPath_.reset();
        refresh();
        ToastUtils::showCenterToast(this, fetched.failureText(QStringLiteral("文件下载失败")));
        co_return;
    }
    downloadProgress_ = 100;
    localPath_ = path;
    refresh();
    ToastUtils::showCenterToast(this, QStringLiteral("文件已下载"));
    openLocalFolder(QFileInfo(*path).absolutePath());
}

QCoro::Task<> FileMessageWidget::showPreviewDialog() {
    const CallGuard guard(this);
    const QString content = QStringLiteral("文件名: ") + displayName_ + QStringLiteral("\n大小: ") + formattedSize() +
                            QStringLiteral("\n状态: 已下载");
    // The task is kept and awaited only later: calling it already opens the dialog, whose cancel
    // button must be relabelled before the wait begins.
    auto dialog = DialogUtil::showConfirmDialog(this, QStringLiteral("文件详情"), content,
                                                QStringLiteral("打开文件所在位置"));
    if (ConfirmDialog* open = DialogUtil::openDialog(this)) open->cancelButton()->setText(QStringLiteral("关闭"));
    const std::optional<bool> chosen = co_await dialog;
    if (!guard || !chosen || !*chosen) co_return;
    // The path is read after the wait, as it may have changed while the dialog was open.
    if (const std::optional<QString> path = effectiveLocalPath()) openLocalFolder(QFileInfo(*path).absolutePath());
}

OpenFolderResult FileMessageWidget::openLocalFolder(const QString& path) {
    // The desktop answers only yes or no, so the folder is looked at first.
    const QFileInfo info(path);
    // The order of tests picks the message: a missing path is not readable either, so it would be
    // reported as a lack of permission if existence were not asked first. A folder also needs the
    // execute right, without which it cannot be entered. An empty opener counts as no application.
    OpenFolderResult result = OpenFolderResult::Done;
    if (!info.exists())
        result = OpenFolderResult::NotFound;
    else if (!info.isReadable() || (info.isDir() && !info.isExecutable()))
        result = OpenFolderResult::NoPermission;
    else if (!opener_ || !opener_(QUrl::fromLocalFile(info.absoluteFilePath())))
        result = OpenFolderResult::NoApplication;
    if (result == OpenFolderResult::Done) return result;
    // The type is logged as the enumerator's position, 1 for NotFound to 3 for NoApplication, so
    // reordering the enum changes what the log means.
    Log::e(QStringLiteral("打开文件失败: path=%1, type=%2, message=%3")
               .arg(FileUrlUtil::forLog(path))
               .arg(int(result))
               .arg(openFolderErrorMessage(result)));
    ToastUtils::showCenterToast(this, openFolderErrorMessage(result));
    return result;
}

QString FileMessageWidget::openFolderErrorMessage(OpenFolderResult result) {
    // Without a default branch, a compiler that checks enum switches can point out a new result
    // that has no text.
    switch (result) {
    case OpenFolderResult::NotFound: return QStringLiteral("位置不存在");
    case OpenFolderResult::NoPermission: return QStringLiteral("没有权限打开该位置");
    case OpenFolderResult::NoApplication: return QStringLiteral("未找到可打开该位置的应用");
    case OpenFolderResult::Done: break;
    }
    return {};
}

QString FileMessageWidget::cardSizeText() const {
    // Tests for presence, not for zero: a declared size of 0 is formatted like any other.
    return message_.fileSize() ? formattedSize() : QStringLiteral("大小未知");
}

void FileMessageWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Leaves room for the border and, below, for the shadow: at a height of 68 the card ends at 66
    // and the shadow, one lower, at 67.
    const QRectF card = QRectF(rect()).adjusted(1, 1, -1, -2);
    // A faint shadow, then the white card with its thin border.
    p.fillPath(bubblePath(card.translated(0, 1), message_.isSelf()), QColor(0, 0, 0, 14));
    const QPainterPath outline = bubblePath(card, message_.isSelf());
    p.fillPath(outline, Qt::white);
    p.setPen(QPen(BubbleColors::cardBorder, 1));
    p.drawPath(outline);

    const FileCardStatus status = cardStatus();
    // The same 82 that the size calculation takes off, so the names wrap as they were counted.
    const int textWidth = width() - kPadding * 3 - kIconBoxWidth;
    const QFont nameFont = sized(font(), kNameSize);
    const QFontMetrics nfm(nameFont);
    p.setFont(nameFont);
    p.setPen(QColor(0x33, 0x33, 0x33));
    qreal y = kPadding;
    for (const QString& line : nameLines(displayName_, nameFont, textWidth)) {
        p.drawText(QRectF(kPadding, y, textWidth, nfm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += nfm.height();
    }
    const QFont small = sized(font(), kSmallSize);
    const QFontMetrics sfm(small);
    // Anchored to the bottom edge, not to the name, so it stays in place when a short name's card
    // is raised to the minimum height. Size and status share this line from opposite ends.
    const QRectF info(kPadding, height() - kPadding - sfm.height(), textWidth, sfm.height());
    p.setFont(small);
    p.setPen(BubbleColors::secondaryText);
    p.drawText(info, Qt::AlignLeft | Qt::AlignVCenter, cardSizeText());
    p.setPen(status.color);
    p.drawText(info, Qt::AlignRight | Qt::AlignVCenter, status.text);

    const QRectF box(width() - kPadding - kIconBoxWidth, (height() - kIconBoxHeight) / 2.0, kIconBoxWidth,
                     kIconBoxHeight);
    if (status.ring) {
        if (*status.ring >= 0) {
            const QRectF ring(box.center() - QPointF(kRing / 2.0, kRing / 2.0), QSizeF(kRing, kRing));
            // The ring is a share of 1 and is passed on in percent: 0.4 becomes 40.
            paintProgressRing(p, ring, kFileBlue, 2.5, *status.ring * 100);
        }
        // Also leaves for a negative ring, where the spinner child covers this spot and the file
        // icon must not show beneath it.
        return;
    }
    const QPixmap icon = messageIcon(MessageIcons::file, QSize(36, 36), kFileBlue, devicePixelRatioF());
    p.drawPixmap(QPointF(box.center().x() - 18, box.center().y() - 18), icon);
}

void FileMessageWidget::mouseReleaseEvent(QMouseEvent* event) {
    // The base handler is not called, so the event stays accepted and the release does not go on
    // to the parent.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Asked at the moment of the tap, since the state may have moved on since the last painting.
    if (!cardStatus().tappable) return;
    handleDownload();
}

}  // namespace velora
