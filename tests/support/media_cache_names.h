#pragma once

#include "core/storage/owner_files.h"
#include "shared/utils/temp_dir.h"

#include <QString>

namespace velora::test {

// The name (without its extension) the media cache keeps a message's own
// picture, video, cover or file fetched from `address` under.
inline QString addressedCacheName(const QString& messageId, const QString& address) {
    return safeIdSegment(messageId) + QLatin1Char('~') + textDigest(address);
}

}  // namespace velora::test
