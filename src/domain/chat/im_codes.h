#pragma once

#include <QString>

namespace velora {

// Message type codes: the chat service's element types.
struct MessageType {
    static constexpr int text = 1;
    static constexpr int custom = 2;
    static constexpr int image = 3;
    static constexpr int sound = 4;
    static constexpr int video = 5;
    static constexpr int file = 6;
    static constexpr int location = 7;
    static constexpr int face = 8;
    static constexpr int groupTips = 9;
    static constexpr int merger = 10;
};

// Message status codes. 5 is this application's own revoked mark, 6 the SDK's;
// both mean revoked.
struct MessageStatus {
    static constexpr int none = 0;
    static constexpr int sending = 1;
    static constexpr int sent = 2;
    static constexpr int failed = 3;
    static constexpr int revokedByApp = 5;
    static constexpr int revokedBySdk = 6;

    static constexpr bool isRevoked(int status) { return status == revokedByApp || status == revokedBySdk; }
};

// The local integer of a file, video or rich-text message of the user's own
// whose upload to the object store failed.
inline constexpr int localUploadFailedMark = -999999;

// The chat service's mention-everybody marker (its own spelling).
inline constexpr char16_t atAllMarker[] = u"__kImSDK_MesssageAtALL__";

// Whether one entry of a mention list mentions every member: the service's
// marker, any case of "all", or exactly "@all".
bool isAtAllEntry(const QString& entry);

}  // namespace velora
