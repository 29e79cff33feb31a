#include "shared/media/file_upload_util.h"

#include "core/config/app_config.h"
#include "core/network/dio_request.h"
#include "core/network/error_util.h"
#include "core/network/reply_timeout.h"
#include "platform/clock/clock.h"
#include "shared/media/file_url_util.h"
#include "platform/logging/log_util.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

#include <QCoroNetworkReply>

#include <algorithm>

namespace velora {

namespace {

constexpr int kMaxBodyInMessage = 500;

// Transfer failures that a later attempt may not meet again: lost, refused
// or timed-out connections, network trouble and HTTP protocol errors.
// Cancellations, certificate errors, unknown schemes and refused redirects
// are final.
bool isRetryable(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::UnknownServerError:
        return true;
    default:
        return false;
    }
}

QString timeoutText(ReplyTimeout::Phase phase) {
    switch (phase) {
    case ReplyTimeout::Phase::Connect: return QStringLiteral("Connection timed out");
    case ReplyTimeout::Phase::Send: return QStringLiteral("Send timed out");
    case ReplyTimeout::Phase::Receive: return QStringLiteral("Receive timed out");
    }
    return QStringLiteral("Timed out");
}

// Error texts of the HTTP client may quote the URL; the pre-signed query
// never leaves this file.
QString withoutQuery(QString text, const QString& uploadUrl, const QUrl& url) {
    const QString shown = FileUrlUtil::forLog(uploadUrl);
    for (const QString& form : {uploadUrl, url.toString(), url.toString(QUrl::FullyEncoded)})
        if (!form.isEmpty()) text.replace(form, shown);
    return text;
}

// The object store's answer with the values of the signed address's query
// (its signature among them) left out, should the answer quote them.
QString withoutSignature(QString text, const QString& uploadUrl) {
    const QUrlQuery query(QUrl::fromEncoded(uploadUrl.toUtf8()));
    for (const auto& [key, value] : query.queryItems(QUrl::FullyEncoded)) {
        if (value.size() < 4) continue;  // a short value says nothing and may be any word
        text.replace(value, QStringLiteral("***"));
        text.replace(QUrl::fromPercentEncoding(value.toUtf8()), QStringLiteral("***"));
    }
    return text;
}

// The refusal message without the object store's body, which may quote the
// signature; the caller still gets the whole message.
QString forLogLine(const QString& error) {
    static const QString refusal = QStringLiteral("Upload failed with status: ");
    const qsizetype body = error.indexOf(QStringLiteral(", body: "));
    if (!error.startsWith(refusal) || body < 0) return error;
    return error.left(body) + QStringLiteral(" (body of %1 characters)").arg(error.size() - body - 8);
}

// The body of a PUT: the file, read once from start to end. When a
// connection breaks while a body goes out, Qt's HTTP layer quietly sends the
// request again on a new connection, rewinding the body for it; to the
// object store that is a second PUT to an address whose first PUT it may
// still be receiving, which it refuses. A body that cannot rewind makes the
// break this attempt's failure instead, and the retry asks a fresh address.
class ForwardOnlyFile final : public QFile {
public:
    using QFile::QFile;
    bool reset() override { return false; }
    bool seek(qint64 offset) override { return offset >= pos() && QFile::seek(offset); }
};

bool isHttp(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

}  // namespace

QString FileUploadInfo::downloadUrl() const { return FileUrlUtil::resolveDownloadUrl(accessUrl, uploadUrl); }

bool FileUploadUtil::isFileTypeBlocked(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 1) return false;
    // ".pif" is the executable type that ".pig" most likely stands for; both
    // are refused.
    static const QStringList blocked = {QStringLiteral(".vbs"), QStringLiteral(".bat"), QStringLiteral(".pig"),
                                        QStringLiteral(".pif")};
    return blocked.contains(fileName.mid(dot).toLower());
}

std::chrono::seconds FileUploadUtil::retryDelay(int failedAttempt) {
    if (failedAttempt <= 1) return std::chrono::seconds(2);
    if (failedAttempt == 2) return std::chrono::seconds(4);
    return std::chrono::seconds(8);
}

QCoro::Task<FileUploadResult> FileUploadUtil::uploadSelectedFile(QString fileName, QString localPath,
                                                                 ProgressCallback onProgress, QString type) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString ext = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    AddressSource address = [ext, type]() { return getUploadFileUrl(ext, type); };
    const FileUploadResult uploaded = co_await uploadFileToCOS(std::move(address), localPath, std::move(onProgress));
    if (!uploaded.ok()) Log::e(QStringLiteral("文件上传失败: ") + forLogLine(uploaded.error));
    co_return uploaded;
}

QCoro::Task<UploadAddress> FileUploadUtil::getUploadFileUrl(QString ext, QString type) {
    QJsonObject body;
    body.insert(QStringLiteral("type"), type);
    body.insert(QStringLiteral("ext"), ext);
    const DioRequest::HeaderList headers;
    const ApiResult answer = co_await DioRequest::instance().post(QStringLiteral("/files"), body, headers,
                                                                  AppConfig::instance().fileBaseUrl);
    UploadAddress result;
    if (!answer.ok()) {
        result.error = ErrorUtil::extractMessage(*answer.error);
        // Unreachable, or failing on its own side: a later request may succeed.
        result.retryable = answer.error->isNetworkKind() || answer.error->statusCode >= 500;
    } else if (!answer.data.isObject()) {
        result.error = QStringLiteral("Invalid response format");
    } else {
        const QJsonObject data = answer.data.toObject();
        FileUploadInfo info;
        info.uploadUrl = data.value(QStringLiteral("uploadUrl")).toString();
        const QJsonValue access = data.value(QStringLiteral("accessUrl"));
        if (access.isString()) info.accessUrl = access.toString();
        result.info = info;
    }
    if (!result.info) Log::e(QStringLiteral("获取上传URL失败: ") + result.error);
    co_return result;
}

QCoro::Task<FileUploadResult> FileUploadUtil::uploadFileToCOS(AddressSource address, QString localPath,
                                                              ProgressCallback onProgress) {
    FileUploadResult result;
    const QFileInfo file(localPath);
    if (!file.isFile() || !file.isReadable()) {
        result.error = QStringLiteral("Cannot read the file");
        co_return result;
    }
    const qint64 length = file.size();
    const qint64 start = Clock::instance().nowMs();
    for (int attempt = 1;; ++attempt) {
        // A fresh address for every attempt: the last one may no longer be
        // valid (expired, or signed with a key the service no longer has).
        const UploadAddress target = co_await address();
        QString error;
        bool retryable = false;
        bool logged = false;
        if (!target.info) {
            error = target.error;
            retryable = attempt > 1 && target.retryable;
            logged = true;  // by getUploadFileUrl
        } else {
            const QString uploadUrl = target.info->uploadUrl;
            const CosPutResult put = co_await uploadFileStreamToCOS(uploadUrl, length, localPath, onProgress);
            if (put.response) {
                const int status = put.response->statusCode;
                if (status == 200 || status == 204) {
                    if (onProgress) onProgress(100);
                    result.url = target.info->downloadUrl();
                    Log::i(QStringLiteral("上传成功: ") + FileUrlUtil::forLog(*result.url));
                    co_return result;
                }
                QString body = put.response->data;
                if (body.size() > kMaxBodyInMessage) body = body.left(kMaxBodyInMessage) + QStringLiteral("...");
                error = QStringLiteral("Upload failed with status: %1, body: %2").arg(status).arg(body);
                Log::w(QStringLiteral("上传文件失败 (第%1次): 对象存储拒绝 %2: %3")
                           .arg(attempt)
                           .arg(status)
                           .arg(withoutSignature(body, uploadUrl)));
                logged = true;
            } else {
                error = put.error;
                retryable = put.retryable;
            }
        }
        if (!logged) Log::w(QStringLiteral("上传文件失败 (第%1次): ").arg(attempt) + forLogLine(error));
        if (!retryable) {
            result.error = error;
            co_return result;
        }
        const qint64 elapsed = Clock::instance().nowMs() - start;
        if (elapsed >= std::chrono::milliseconds(kRetryBudget).count()) {
            Log::w(QStringLiteral("上传总超时 (%1分钟)，放弃重试").arg(kRetryBudget.count() / 60));
            result.error = error;
            co_return result;
        }
        const std::chrono::seconds delay = retryDelay(attempt);
        Log::i(QStringLiteral("等待 %1s 后重试 (已耗时 %2s)").arg(delay.count()).arg(elapsed / 1000));
        if (onProgress) onProgress(0);
        co_await Clock::instance().sleep(delay);
    }
}

QCoro::Task<CosPutResult> FileUploadUtil::uploadFileStreamToCOS(QString uploadUrl, qint64 contentLength,
                                                               QString localPath, ProgressCallback onProgress) {
    CosPutResult result;
    const QUrl url = QUrl::fromEncoded(uploadUrl.toUtf8());
    if (!isHttp(url)) {
        result.error = QStringLiteral("Invalid upload URL");
        co_return result;
    }
    auto* file = new ForwardOnlyFile(localPath);
    if (!file->open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Cannot read the file: ") + file->errorString();
        delete file;
        co_return result;
    }

    // A client for this one request: no token and no common header reach the
    // object store. It is closed with its connections when the request ends,
    // or with the application's network clients (endNetworkClients) when the
    // program ends first.
    auto* network = new QNetworkAccessManager(QCoreApplication::instance());
    network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentLengthHeader, contentLength);
    QNetworkReply* reply = network->put(request, file);
    file->setParent(reply);
    ReplyTimeout* timeout =
        ReplyTimeout::watch(reply, ReplyTimeout::Limits{kConnectTimeout, kSendTimeout, kReceiveTimeout});
    if (onProgress && contentLength > 0) {
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [onProgress, contentLength](qint64 sent, qint64 total) {
                             if (total <= 0) return;  // the closing report carries no count
                             onProgress(static_cast<int>(std::clamp<qint64>(sent * 99 / contentLength, 0, 99)));
                         });
    }

    QPointer<QNetworkReply> guard(reply);
    co_await reply;
    network->deleteLater();
    if (!guard) {
        result.error = QStringLiteral("Upload cancelled");
        co_return result;
    }
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 0) {
        CosUploadResponse response;
        response.statusCode = status.toInt();
        response.data = QString::fromUtf8(reply->readAll());
        result.response = response;
    } else if (timeout->timedOut()) {
        result.error = timeoutText(timeout->phase());
        result.retryable = true;
    } else if (reply->error() == QNetworkReply::ContentReSendError) {
        result.error = QStringLiteral("Connection broken off while sending");
        result.retryable = true;
    } else {
        result.error = withoutQuery(reply->errorString(), uploadUrl, url);
        result.retryable = isRetryable(reply->error());
    }
    co_return result;
}

}  // namespace velora
