/*
 * Fetches the file server's size limits, overlays them on built-in ones and keeps the result in
 * one function-local cache. The upload check and the download bounds all end in getUploadLimit,
 * which waits on the cache being filled and reads a single entry from it. Whichever of them runs
 * first pays for the network request; the later ones answer from memory. Pictures from other users
 * take a fixed bound and bypass this path.
 */
#include "shared/media/upload_limit_config.h"

#include "core/config/app_config.h"
#include "core/network/dio_request.h"
#include "core/network/error_util.h"
#include "platform/logging/log_util.h"
#include "shared/media/media_limits.h"
#include "shared/utils/toast_utils.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velora {

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kGiB = 1024 * kMiB;
const QString kGeneric = QStringLiteral("generic");

// Empty until a load has ended, well or badly; that emptiness is what makes loadLimits send a
// request.
std::optional<UploadLimitConfig::Limits>& cachedLimits() {
    static std::optional<UploadLimitConfig::Limits> limits;
    return limits;
}

// A missing key, a null and a number written as text such as "20" all give nothing, which lets the
// caller go on to its next key.
std::optional<double> positiveNumber(const QJsonObject& item, const char* key) {
    const QJsonValue value = item.value(QLatin1String(key));
    if (!value.isDouble()) return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number <= 0) return std::nullopt;
    return number;
}

// Rounds down, so 0.5 gives nothing instead of a limit of 0 bytes. The cap comes before the cast
// because converting a double beyond qint64's range is undefined behaviour; half the range leaves
// room for the double's own rounding.
std::optional<qint64> wholeBytes(double bytes) {
    constexpr double max = static_cast<double>(std::numeric_limits<qint64>::max() / 2);
    const qint64 whole = bytes >= max ? static_cast<qint64>(max) : static_cast<qint64>(std::floor(bytes));
    if (whole <= 0) return std::nullopt;
    return whole;
}

qint64 genericDefault() {
    const qint64 configured = AppConfig::instance().defaultUploadLimit;
    return configured > 0 ? configured : kGiB;
}

// Answers a copy of the kept limits: a task's promise moves from an lvalue
// it is handed, which would empty the cache.
QCoro::Task<UploadLimitConfig::Limits> loadLimits() {
    if (cachedLimits()) co_return UploadLimitConfig::Limits(*cachedLimits());
    const QueryParams noParams;
    const ApiResult result =
        co_await DioRequest::instance().get(QStringLiteral("/file-types"), noParams, AppConfig::instance().fileBaseUrl);
    // Stays empty both when the request fails and when the answer is rejected, so both end in the
    // defaults below.
    std::optional<UploadLimitConfig::Limits> limits;
    if (!result.ok()) {
        Log::w(QStringLiteral("获取文件类型配置失败，使用默认值: ") + ErrorUtil::extractMessage(*result.error));
    } else {
        limits = UploadLimitConfig::limitsFromData(result.data);
        if (!limits) Log::w(QStringLiteral("获取文件类型配置失败，使用默认值: 无效的配置"));
    }
    // The defaults are cached after a failure too, so a failed load is not tried again until
    // resetCache.
    cachedLimits() = limits ? *limits : UploadLimitConfig::defaults();
    co_return UploadLimitConfig::Limits(*cachedLimits());
}

}  // namespace

UploadLimitConfig::Limits UploadLimitConfig::defaults() {
    return Limits{{QStringLiteral("file"), kGiB},
                  {QStringLiteral("image"), 20 * kMiB},
                  {QStringLiteral("video"), kGiB},
                  {kGeneric, genericDefault()}};
}

// A value that rounds down to nothing counts as absent: with maxSizeBytes 0.5 and maxSizeMb 20 the
// result is 20971520.
std::optional<qint64> UploadLimitConfig::normalizeMaxSize(const QJsonObject& item) {
    if (const auto bytes = positiveNumber(item, "maxSizeBytes"))
        if (const auto whole = wholeBytes(*bytes)) return whole;
    for (const char* key : {"maxSizeMb", "maxSizeMB", "sizeLimitMb", "sizeLimitMB"})
        if (const auto megabytes = positiveNumber(item, key))
            if (const auto whole = wholeBytes(*megabytes * kMiB)) return whole;
    // The unit is told by magnitude: 50 becomes 52428800 bytes, while 2097152 is taken as it is.
    // Exactly 1048576 still counts as megabytes.
    for (const char* key : {"maxSize", "sizeLimit"})
        if (const auto size = positiveNumber(item, key))
            if (const auto whole = wholeBytes(*size > kMiB ? *size : *size * kMiB)) return whole;
    return std::nullopt;
}

std::optional<UploadLimitConfig::Limits> UploadLimitConfig::limitsFromData(const QJsonValue& data) {
    QJsonArray items;
    if (data.isArray()) {
        items = data.toArray();
    } else if (data.isObject()) {
        QJsonValue list = data.toObject().value(QStringLiteral("list"));
        // "items" is looked at only when "list" is absent or null; a "list" of another type leaves
        // no items, and the plain defaults are the answer.
        if (list.isUndefined() || list.isNull()) list = data.toObject().value(QStringLiteral("items"));
        if (list.isArray()) items = list.toArray();
    }
    // Starting from the defaults keeps a limit for kinds the answer leaves out or gives no usable
    // size for.
    Limits limits = defaults();
    for (const QJsonValue& value : items) {
        if (!value.isObject()) continue;
        const QJsonObject item = value.toObject();
        const QJsonValue key = item.value(QStringLiteral("key"));
        if (key.isUndefined() || key.isNull()) continue;
        // An item without a key is merely skipped, but a key that is not text discards the whole
        // answer, items already read included.
        if (!key.isString()) return std::nullopt;
        // When a key comes twice, the later usable size wins.
        if (const auto size = normalizeMaxSize(item)) limits.insert(key.toString(), *size);
    }
    return limits;
}

QCoro::Task<qint64> UploadLimitConfig::getUploadLimit(QString kind) {
    Q_UNUSED(kind);  // every kind is checked against the generic limit
    const Limits limits = co_await loadLimits();
    co_return limits.value(kGeneric, genericDefault());
}

// With a limit of 1 GiB, a declared 5 MiB bounds the download at 5 MiB, a declared 2 GiB at 1 GiB,
// and -1 at 0.
QCoro::Task<qint64> UploadLimitConfig::downloadBound(std::optional<qint64> declaredSize) {
    const qint64 limit = co_await getUploadLimit(QStringLiteral("file"));
    // A declared 0 is a bound like any other: the person was shown "0 B".
    // A size below 0 declares nothing sensible and bounds the same way.
    if (declaredSize && *declaredSize < limit) co_return std::max<qint64>(*declaredSize, 0);
    co_return limit;
}

QCoro::Task<qint64> UploadLimitConfig::mediaBound(bool picture, std::optional<qint64> declaredSize) {
    // Returns before any limit is loaded; a picture's declared size plays no part.
    if (picture) co_return kMaxPictureBytes;
    const qint64 bound = co_await downloadBound(declaredSize);
    co_return bound;
}

// Path and kind are taken by value so that they live in the coroutine's frame across the wait.
QCoro::Task<bool> UploadLimitConfig::validateFileSize(QString path, QString kind, QWidget* context) {
    // The widget may be destroyed during the wait; the guarded pointer is then null and the toast
    // is skipped, while the answer stays false.
    QPointer<QWidget> mounted(context);
    const QFileInfo info(path);
    if (!info.exists()) co_return true;
    const qint64 limit = co_await getUploadLimit(kind);
    if (info.size() <= limit) co_return true;
    if (mounted)
        ToastUtils::showCenterToast(mounted, QStringLiteral("文件大小超过限制，最大允许") + formatLimitSizeMB(limit));
    co_return false;
}

// Rounds to the nearest megabyte: 1572864 bytes show as "2MB", and less than half a megabyte as
// "0MB".
QString UploadLimitConfig::formatLimitSizeMB(qint64 bytes) {
    return QString::number(qRound64(bytes / double(kMiB))) + QStringLiteral("MB");
}

void UploadLimitConfig::resetCache() { cachedLimits().reset(); }

}  // namespace velora
