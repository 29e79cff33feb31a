#pragma once

#include "platform/windows/method_call.h"

#include <QByteArray>
#include <QJsonValue>

namespace velora {

// The codec of window method calls and native channels. Values are JSON
// values (null, booleans, integers, doubles, texts, lists, objects with text
// keys); they travel as bytes, so a receiver never shares anything with the
// sender. An undefined value travels as null.
class MethodCodec {
public:
    static QByteArray encode(const QJsonValue& value);
    // Bytes that are not a value of this codec decode to null.
    static QJsonValue decode(const QByteArray& bytes);
    // What the receiving side gets: an independent copy of `value`.
    static QJsonValue copy(const QJsonValue& value) { return decode(encode(value)); }
    // The receiver's copy of a reply (its value or its error details).
    static MethodReply copy(const MethodReply& reply);
};

}  // namespace velora
