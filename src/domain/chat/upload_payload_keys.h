#pragma once

namespace velora {

// Keys of the custom payloads whose media the sender uploads after sending a
// placeholder (file, video, rich text), shared by the sends that write them
// and the status repair that reads them.
inline constexpr char16_t uploadingKey[] = u"uploading";          // file and video: the upload still runs
inline constexpr char16_t pendingKey[] = u"pending";              // rich text: images still uploading
inline constexpr char16_t uploadFailedKey[] = u"failed";          // the sender's upload failed
// The device-local data of a sent placeholder: {"localFilePath": path}.
inline constexpr char16_t localFilePathKey[] = u"localFilePath";
// The device-local data of a rich-text placeholder the service refused: the
// message with its images still named by their files here,
// {"localRichText": {...}}, so that it can be sent again.
inline constexpr char16_t localRichTextKey[] = u"localRichText";

}  // namespace velora
