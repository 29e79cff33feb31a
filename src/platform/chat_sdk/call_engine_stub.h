#pragma once

#include "platform/chat_sdk/sdk_result.h"

#include <QString>

#include <QCoroTask>

namespace velora {

// Events of the call engine about calls of the signed-in user.
class CallObserver {
public:
    virtual ~CallObserver() = default;
    virtual void onCallReceived(const QString& /*callId*/, const QString& /*callerId*/) {}
    virtual void onCallBegin(const QString& /*callId*/) {}
    virtual void onCallNotConnected(const QString& /*callId*/) {}
    virtual void onCallEnd(const QString& /*callId*/) {}
    virtual void onUserLeave(const QString& /*userId*/) {}
    virtual void onKickedOffline() {}
};

// The call engine. This platform places and takes no calls: no observer is
// ever called. (The call kit's current-call record is CallStateStore in
// features/call.)
class CallEngine {
public:
    static CallEngine& instance();
    // Harmless for an observer that was never added.
    void removeObserver(CallObserver* observer);
};

// The call UI kit: nothing is signed in to it here.
class CallKit {
public:
    static CallKit& instance();
    // Answers 0 from the event loop, signed in or not.
    QCoro::Task<SdkCode> logout();
};

}  // namespace velora
