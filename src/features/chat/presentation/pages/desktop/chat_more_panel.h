#pragma once

namespace velora {

class DesktopChatPage;
struct DesktopChatInputBarParams;

// Hands the input bar's picture, video, file and call buttons to the page's
// action row handler ("照片", "视频", "文件", "语音通话", "视频通话").
void wireMorePanel(DesktopChatPage* page, DesktopChatInputBarParams& params);

}  // namespace velora
