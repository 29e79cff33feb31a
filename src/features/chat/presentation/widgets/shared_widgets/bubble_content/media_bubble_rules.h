#pragma once

#include "domain/chat/chat_message.h"
#include "domain/chat/media_item.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <optional>

namespace velora {

// The picture's box: 150 × 150 without usable sides; a landscape picture 200
// wide, a portrait one 200 high and 90 to 150 wide, a square one 150 × 150.
QSize imageDisplaySize(std::optional<int> width, std::optional<int> height);

// A path held in one of the message's own URL fields counts as a file of this
// machine only for a message sent from this device; every other message is
// data from another machine and is read only through http(s) and the cache.
bool isOwnLocalFile(const ChatMessage& message, const std::optional<QString>& path);

// What the video bubble shows over (or instead of) its thumbnail.
enum class VideoOverlay { UploadCard, Placeholder, UploadVeil, PlayMark, DownloadMark, DownloadVeil };

// `uploadProgress`: the message's entry in the conversation's upload map.
VideoOverlay chooseVideoOverlay(bool hasVideoUrl, int status, std::optional<int> uploadProgress,
                                std::optional<int> downloadProgress, bool downloaded);
// The overlay's text: "发送中", "上传中 p%" (card) or "p%" (veil), "下载中 d%", "下载中 k KB".
QString videoOverlayText(VideoOverlay overlay, std::optional<int> uploadProgress,
                         std::optional<int> downloadProgress);

// The file card's status line and what goes with it.
struct FileCardStatus {
    QString text;
    QColor color;
    // The ring in place of the file icon: none without a ring; a negative
    // fraction for an endless ring.
    std::optional<double> ring;
    bool tappable = false;
};

struct FileCardInput {
    bool isSelf = false;
    int status = 0;  // 1 sending, 2 sent, 3 failed
    bool urlEmpty = false;
    bool payloadUploading = false;
    std::optional<int> uploadProgress = {};
    std::optional<int> downloadProgress = {};
    bool downloaded = false;
};
FileCardStatus fileCardStatus(const FileCardInput& input);

// Whether the custom payload says the sender is still uploading: the map under
// "custom_elem_data" (JSON text or map) or the payload itself.
bool payloadSaysUploading(const std::optional<QJsonObject>& customData);

// "0 B", "512 B", "1.5 KB", "3.2 MB", "1.50 GB"; "未知" when the message
// declares no size (it does not claim 0 bytes).
QString formatCardFileSize(std::optional<qint64> bytes);

// A name from another user as plain text: control, format and direction
// characters removed; "未知文件" when nothing is left.
QString displayFileName(const std::optional<QString>& name);

}  // namespace velora
