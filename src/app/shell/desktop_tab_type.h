#pragma once

namespace velora {

// The tabs of the desktop shell's tab column, in this order.
enum class DesktopTabType { conversation, contacts };

}  // namespace velora
