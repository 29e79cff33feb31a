/*
 * Works out which bound a stopped download passed and words a failure for the user, a full disk
 * taking precedence over a size bound.
 */
#include "shared/media/media_download.h"

#include <algorithm>

namespace velora {

MediaDownload::TooLarge MediaDownload::tooLargeFor(std::optional<qint64> declaredSize, qint64 bound) {
    // Declaring 500 under a bound of 500 gives thanDeclared, under a bound of 300 thanLimit.
    return declaredSize && std::max<qint64>(*declaredSize, 0) == bound ? TooLarge::thanDeclared : TooLarge::thanLimit;
}

QString MediaDownload::failureText(const QString& failure) const {
    if (noSpace) return failure + QStringLiteral("：磁盘空间不足，请清理磁盘空间后重试");
    switch (tooLarge) {
    case TooLarge::thanDeclared: return failure + QStringLiteral("：文件大小超过声明的大小，已停止下载");
    case TooLarge::thanLimit: return failure + QStringLiteral("：文件超过大小上限，已停止下载");
    case TooLarge::no: break;
    }
    return failure;
}

}  // namespace velora
