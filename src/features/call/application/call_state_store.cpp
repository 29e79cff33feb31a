/*
 * Counts a call as present once one field of its record is set, a media type of 0 included.
 */
#include "features/call/application/call_state_store.h"

namespace velora {

bool CallStateRecord::hasCall() const {
    return !callId.isEmpty() || !inviterId.isEmpty() || !inviteeList.isEmpty() || !chatGroupId.isEmpty() ||
           mediaType.has_value();
}

CallStateRecord CallStateStore::currentCall() { return {}; }

}  // namespace velora
