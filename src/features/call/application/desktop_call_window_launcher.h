#pragma once

#include "shared/utils/outcome.h"

#include <QString>

#include <QCoroTask>

namespace velora {

struct SdkMessage;

// The desktop call window. Calls cannot be placed on this platform; its
// state only feeds the log.
class DesktopCallWindowLauncher {
public:
    // The refusal every outgoing call gets here.
    static const QString kUnsupportedMessage;

    // Places an outgoing call: always fails, with the text form of a state
    // error ("Bad state: " and the refusal) as the message.
    static QCoro::Task<Outcome> launchOutgoingCall(QString userId, bool isVideo);
    // Resets the call window state.
    static QCoro::Task<> shutdown();
    // Gets the incoming-call listener ready (nothing to prepare here); a
    // failure carries the error text.
    static QCoro::Task<Outcome> ensureListenerReady();
    // Closes the active call window and readies the listener again.
    static QCoro::Task<> dismissActiveCall();
    // A received "call_force_close": dismisses the active call when the
    // watched call's peer sent it; anybody else's is ignored. Answers whether
    // it dismissed.
    static bool dismissActiveCallOnForceClose(const SdkMessage& message);

private:
    // Logs "Desktop call state[{tag}]: …".
    static void logState(const QString& tag);
};

}  // namespace velora
