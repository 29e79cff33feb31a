#pragma once

#include <QString>

namespace velora {

// Texts of the call pages.
class DesktopCallPageConfig {
public:
    // The text shown for a failed call launch: the error's text trimmed, with
    // a leading "Bad state: ", "Invalid argument(s): " and "Exception: "
    // removed at most once each, in that order; "发起通话失败" when nothing
    // is left.
    static QString toDisplayErrorMessage(const QString& errorText);
};

}  // namespace velora
