#pragma once

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_rules.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace velora {

class Spinner;

// How opening a folder ended.
enum class OpenFolderResult { Done, NotFound, NoPermission, NoApplication };

// The card of a file message: name, size and a status line that follows the
// file from its upload to its download. A tap downloads the file into the
// media cache after a confirmation or, once it is there, shows its details
// with a button that opens the folder holding it.
class FileMessageWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinWidth = 200;
    static constexpr int kMaxWidth = 260;
    static constexpr int kMinHeight = 68;

    // Opens a folder URL with the desktop; answers whether anything opened it.
    using FolderOpener = std::function<bool(const QUrl&)>;

    explicit FileMessageWidget(ChatMessage message, QWidget* parent = nullptr);
    ~FileMessageWidget() override;

    // Replaces the desktop's folder opener (tests).
    void setFolderOpener(FolderOpener opener) { opener_ = std::move(opener); }

    FileCardStatus cardStatus() const;
    std::optional<int> downloadProgress() const { return downloadProgress_; }
    const std::optional<QString>& localPath() const { return localPath_; }
    bool isDownloaded() const;
    std::optional<QString> effectiveLocalPath() const;
    // The name the media cache keys the file by.
    QString cacheFileName() const;
    QString displayName() const { return displayName_; }
    // The size as the dialogs show it after "大小: ".
    QString formattedSize() const { return formatCardFileSize(message_.fileSize()); }
    // The size as the card shows it.
    QString cardSizeText() const;

    // The tap: nothing while downloading; the details when downloaded; else
    // the confirmation, then the download.
    QCoro::Task<> handleDownload();
    QCoro::Task<> startDownload();
    // Opens the folder `path` with the desktop; failures are shown as toasts.
    OpenFolderResult openLocalFolder(const QString& path);
    static QString openFolderErrorMessage(OpenFolderResult result);

    QSize sizeHint() const override;

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void checkFileExists(bool restoreActiveDownload);
    void restoreActiveDownload();
    // A download of the card's file started or ended, whoever asked for it.
    void followDownload();
    void onDownloadProgress(int value);
    QCoro::Task<> showPreviewDialog();
    void refresh();

    ChatMessage message_;
    QString displayName_;
    std::optional<int> downloadProgress_;
    std::optional<QString> localPath_;
    std::optional<int> uploadProgress_;
    std::optional<QString> listenerId_;
    FolderOpener opener_;
    Spinner* spinner_;
};

}  // namespace velora
