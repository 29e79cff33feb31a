#include "shared/media/media_download.h"

namespace velora {

QString MediaDownload::failureText(const QString& failure) const {
    if (!noSpace) return failure;
    return failure + QStringLiteral("：磁盘空间不足，请清理磁盘空间后重试");
}

}  // namespace velora
