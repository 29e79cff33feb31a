#pragma once

#include <QtGlobal>

#include <chrono>

namespace velora {

// The most a picture fetched from an address another user gave may weigh: a
// picture message, a rich text's picture, a video's cover. Every loader of
// such a picture (into memory or into the media cache) gives up beyond it.
inline constexpr qint64 kMaxPictureBytes = 10 * 1024 * 1024;

// The longest such a picture's download may take, however steadily it
// trickles in: these are fetched without the person asking (covers, pictures
// in bubbles and rich texts), so a slow sender must not hold a connection for
// as long as the chat stays open. A picture of the full bound arrives within
// it at about 1.4 Mbit/s; the pictures of a chat are mostly far smaller.
inline constexpr std::chrono::milliseconds kMaxPictureFetchTime{60'000};

}  // namespace velora
