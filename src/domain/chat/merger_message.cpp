/*
 * Keeps the title and the abstract lines of an SDK merger element.
 */
#include "domain/chat/merger_message.h"

#include "platform/chat_sdk/sdk_message.h"

namespace velora {

MergerMessage MergerMessage::fromSdkMergerElem(const SdkMergerElem& elem) {
    return MergerMessage{elem.title, elem.abstractList};
}

}  // namespace velora
