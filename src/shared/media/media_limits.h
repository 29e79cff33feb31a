#pragma once

#include <QtGlobal>

namespace velora {

// The most a picture fetched from an address another user gave may weigh: a
// picture message, a rich text's picture, a video's cover. Every loader of
// such a picture (into memory or into the media cache) gives up beyond it.
inline constexpr qint64 kMaxPictureBytes = 10 * 1024 * 1024;

}  // namespace velora
