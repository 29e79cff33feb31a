#pragma once

#include <QString>

namespace velora {

// What ending an active call did.
enum class ActiveCallTerminationResult { skipped, desktopShutdown };

// "ActiveCallTerminationResult." followed by the value's name.
inline QString toString(ActiveCallTerminationResult result) {
    switch (result) {
    case ActiveCallTerminationResult::skipped:
        return QStringLiteral("ActiveCallTerminationResult.skipped");
    case ActiveCallTerminationResult::desktopShutdown:
        return QStringLiteral("ActiveCallTerminationResult.desktopShutdown");
    }
    return {};
}

}  // namespace velora
