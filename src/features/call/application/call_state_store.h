#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// The call kit's record of the current call.
struct CallStateRecord {
    QString callId;
    QString inviterId;
    QStringList inviteeList;
    QString chatGroupId;
    std::optional<int> mediaType;

    // A call rings or runs when any of its fields is set.
    bool hasCall() const;
};

// The call kit's call state. This client places and takes no calls, so its
// current call is always the empty record.
class CallStateStore {
public:
    static CallStateRecord currentCall();
};

}  // namespace velora
