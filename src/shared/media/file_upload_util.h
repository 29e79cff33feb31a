#pragma once

#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace velora {

// The file server's answer for one upload.
struct FileUploadInfo {
    QString uploadUrl;  // pre-signed PUT URL; "" when the answer lacks it
    std::optional<QString> accessUrl;

    QString downloadUrl() const;
};

// The answer to one PUT: status 0 when there was none.
struct CosUploadResponse {
    int statusCode = 0;
    QString data;
};

// The outcome of one PUT: the response, or a transfer failure that a retry
// may or may not cure.
struct CosPutResult {
    std::optional<CosUploadResponse> response;
    QString error;
    bool retryable = false;
};

// The file server's answer to a request for an upload address: the address,
// or why there is none and whether a later request may get one (the service
// could not be reached or failed on its side).
struct UploadAddress {
    std::optional<FileUploadInfo> info;
    QString error;
    bool retryable = false;
};

// The outcome of an upload: the download URL, or the reason it failed.
struct FileUploadResult {
    std::optional<QString> url;
    QString error;

    bool ok() const { return url.has_value(); }
};

// Uploads of local files: the file server hands out a pre-signed URL of the
// object store for a kind and an extension, the bytes are PUT there, and the
// message carries the download URL. Transient network failures are retried
// after 2, 4, 8, 8 … s until a failure happens 300 s after the start, each
// retry to a fresh address: a signed address may have lost its validity
// meanwhile (it expired, or the service restarted with a new key). A refusal
// by the object store (a status other than 200 or 204) ends at once; the
// log has its status and answer.
class FileUploadUtil {
public:
    using ProgressCallback = std::function<void(int)>;
    // Asks the file server for an upload address.
    using AddressSource = std::function<QCoro::Task<UploadAddress>()>;
    static constexpr std::chrono::seconds kRetryBudget{300};
    static constexpr std::chrono::milliseconds kConnectTimeout{30'000};
    static constexpr std::chrono::milliseconds kSendTimeout{600'000};
    static constexpr std::chrono::milliseconds kReceiveTimeout{300'000};

    // `type` is the kind the file server is told: "generic", "video" or
    // "image". Progress runs 0-99 during a transfer, 0 before each retry
    // wait, and 100 after success.
    static QCoro::Task<FileUploadResult> uploadSelectedFile(QString fileName, QString localPath,
                                                            ProgressCallback onProgress = {},
                                                            QString type = QStringLiteral("generic"));
    // POST "/files" to the file server.
    static QCoro::Task<UploadAddress> getUploadFileUrl(QString ext, QString type);
    // The PUT with retries, each attempt to an address `address` answers; the
    // download URL on success. When the first address cannot be had the
    // upload ends at once; a later one is waited for like a failed PUT.
    static QCoro::Task<FileUploadResult> uploadFileToCOS(AddressSource address, QString localPath,
                                                         ProgressCallback onProgress);
    // One streamed PUT of the file to `uploadUrl`, on a client of its own (no
    // token, no common headers), with the single header Content-Length. The
    // body goes out once: a connection that breaks while it is sent fails the
    // attempt (retryable), and the address never gets a second PUT.
    static QCoro::Task<CosPutResult> uploadFileStreamToCOS(QString uploadUrl, qint64 contentLength,
                                                          QString localPath, ProgressCallback onProgress);

    // Whether the file's extension is refused for sending (".vbs", ".bat",
    // ".pig", ".pif", in any letter case).
    static bool isFileTypeBlocked(const QString& fileName);
    // The wait before attempt n + 1: 2, 4, 8, 8 … seconds.
    static std::chrono::seconds retryDelay(int failedAttempt);
};

}  // namespace velora
