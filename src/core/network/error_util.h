#pragma once

#include "core/network/api_error.h"

#include <QString>

#include <exception>

namespace velora {

// Turns the failure of a call into the text the pages show.
class ErrorUtil {
public:
    static QString extractMessage(const ApiError& error);
    static QString extractMessage(const std::exception& error);
    // The text form of any other failure. `isException` is false for an
    // internal program error, whose text keeps a leading "…Exception:".
    static QString extractMessage(const QString& errorText, bool isException = true);

    // Whether a text describes a lost or refused connection.
    static bool isNetworkErrorText(const QString& text);
};

}  // namespace velora
