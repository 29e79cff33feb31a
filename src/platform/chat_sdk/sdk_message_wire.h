#pragma once

#include "platform/chat_sdk/sdk_message.h"

#include <QJsonObject>

namespace velora {

// The message as the service's message.send and message.modify take it: id,
// kind, elements, mentions and cloud data; everything else is the service's
// to fill in (an image goes as the media key of its upload, which the
// sender adds).
QJsonObject toWire(const SdkMessage& m);

}  // namespace velora
