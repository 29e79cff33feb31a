/*
 * Saves an image or video to a place the user picks. A local source is copied from where it lies;
 * any other is first downloaded into a temporary file, so the dialog opens only once the bytes are
 * there. That file is removed after the dialog, whatever the answer. Toasts tell the outcome on
 * the context widget, which is held weakly because it may close during a wait.
 */
#include "shared/media/file_download_util.h"

#include "platform/clock/clock.h"
#include "shared/media/file_download_util_stream.h"
#include "shared/media/file_url_util.h"
#include "shared/media/upload_limit_config.h"
#include "platform/logging/log_util.h"
#include "shared/utils/temp_dir.h"
#include "shared/utils/toast_utils.h"
#include "shared/utils/file_picker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QRegularExpression>
#include <QWidget>

namespace velora {

// (Not file-local: the save coroutines keep them.)
struct SaveLabel {
    QString label;
    QString extension;
};
enum class SaveAnswer { Saved, Cancelled, Failed };
struct SaveResult {
    // The default stands for a dismissed dialog. It is kept apart from Failed because
    // saveToGallery shows no toast for it.
    SaveAnswer answer = SaveAnswer::Cancelled;
    QString target;  // where the file went, once saved
};

namespace {

QNetworkAccessManager* downloadClient() {
    // Shared for the life of the application, like the other shared clients.
    static QPointer<QNetworkAccessManager> client;
    // The client belongs to the application object, so the pointer turns null when that goes and
    // the next call creates a new client.
    if (!client) client = DownloadStream::createClient();
    return client;
}

SaveLabel labelOf(FileDownloadUtil::SaveKind kind) {
    if (kind == FileDownloadUtil::SaveKind::Video) return {QStringLiteral("视频"), QStringLiteral("mp4")};
    return {QStringLiteral("图片"), QStringLiteral("jpg")};
}

bool isLocalSource(const QString& source) {
    // Four backslashes in the literal are two in the pattern and match one in the path, as in the
    // start of C:\a.jpg.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:\\\\"));
    return source.startsWith(QLatin1Char('/')) || source.startsWith(QStringLiteral("file://")) ||
           drive.match(source).hasMatch();
}

// The save dialog, opened with open() and awaited; the file is copied to the
// chosen place.
QCoro::Task<SaveResult> saveToDesktopDirectory(QString filePath, SaveLabel label, QPointer<QWidget> context) {
    // For an image at 1700000000000 ms this suggests 图片_1700000000000.jpg; the time keeps names of
    // successive saves apart.
    const QString suggested =
        label.label + QLatin1Char('_') + QString::number(Clock::instance().nowMs()) + QLatin1Char('.') + label.extension;
    // The context may have closed during the download; the dialog then opens without a parent.
    auto choosing = pickSaveFile(context ? context->window() : nullptr, QStringLiteral("保存") + label.label, suggested);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!chosen) co_return SaveResult{};
    const QString target = *chosen;

    // The dialog has asked before replacing an existing file.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        Log::e(QStringLiteral("桌面端保存失败: 无法替换 ") + target);
        co_return SaveResult{SaveAnswer::Failed, QString()};
    }
    // QFile::copy does not overwrite, which is why an existing target had to be removed first.
    if (!QFile::copy(filePath, target)) {
        Log::e(QStringLiteral("桌面端保存失败: 无法写入 ") + target);
        co_return SaveResult{SaveAnswer::Failed, QString()};
    }
    co_return SaveResult{SaveAnswer::Saved, target};
}

}  // namespace

QCoro::Task<bool> FileDownloadUtil::saveToGallery(QString source, SaveKind kind, QWidget* context,
                                                  std::optional<qint64> declaredSize) {
    QPointer<QWidget> mounted(context);
    const SaveLabel label = labelOf(kind);
    const bool local = isLocalSource(source);
    QString filePath;
    QString tempPath;

    if (local) {
        filePath = source.startsWith(QStringLiteral("file://")) ? source.mid(7) : source;
        // A directory is refused here as well as a missing path.
        if (!QFileInfo(filePath).isFile()) {
            Log::w(QStringLiteral("文件不存在: ") + filePath);
            if (mounted) ToastUtils::showCenterToast(mounted, QStringLiteral("文件不存在"));
            co_return false;
        }
    } else {
        if (mounted) ToastUtils::showCenterToast(mounted, QStringLiteral("文件保存中..."));
        std::unique_ptr<QFile> file = TempDir::createFile(
            label.label + QLatin1Char('_') + QString::number(Clock::instance().nowMs()), label.extension);
        if (!file) {
            Log::e(QStringLiteral("保存") + label.label + QStringLiteral("失败: 无法创建临时文件"));
            if (mounted) ToastUtils::showCenterToast(mounted, QStringLiteral("保存失败"));
            co_return false;
        }
        // A non-empty path marks a temporary copy to delete at the end; for a local source it
        // stays empty and that removal is skipped.
        tempPath = file->fileName();
        const qint64 maxBytes = co_await UploadLimitConfig::mediaBound(kind != SaveKind::Video, declaredSize);
        // The file object stays in this coroutine's frame, so the plain pointer holds through the
        // whole download.
        QFile* sink = file.get();
        const DownloadStream::Outcome outcome = co_await DownloadStream::toDevice(
            downloadClient(), QUrl(FileUrlUtil::normalizeDownloadUrl(source)), sink, maxBytes);
        // Closing writes out what QFile still buffers. The copy later opens the file by path and
        // could otherwise miss its tail.
        file->close();
        if (!outcome.ok) {
            // toDevice leaves what it has written so far in the sink, so the partial file is
            // removed here.
            QFile::remove(tempPath);
            Log::e(QStringLiteral("保存") + label.label + QStringLiteral("失败: ") + outcome.error);
            if (mounted) ToastUtils::showCenterToast(mounted, QStringLiteral("保存失败"));
            co_return false;
        }
        filePath = tempPath;
    }

    const SaveResult saved = co_await saveToDesktopDirectory(filePath, label, mounted);
    if (!tempPath.isEmpty()) QFile::remove(tempPath);
    if (saved.answer == SaveAnswer::Failed && mounted) ToastUtils::showCenterToast(mounted, QStringLiteral("保存失败"));
    if (saved.answer != SaveAnswer::Saved) co_return false;
    // Where the dialog pointed, as plain text (a toast draws no markup).
    if (mounted)
        ToastUtils::showCenterToast(mounted, label.label + QStringLiteral("已保存到：") +
                                                 QDir::toNativeSeparators(saved.target));
    co_return true;
}

}  // namespace velora
