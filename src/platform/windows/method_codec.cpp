/*
 * Turns JSON values into CBOR bytes and back; a copy is one round trip through both.
 */
#include "platform/windows/method_codec.h"

#include <QCborValue>

namespace velora {

QByteArray MethodCodec::encode(const QJsonValue& value) {
    // CBOR has an undefined value of its own, apart from null, so undefined is mapped before
    // encoding.
    if (value.isUndefined()) return QCborValue(QCborValue::Null).toCbor();
    return QCborValue::fromJsonValue(value).toCbor();
}

QJsonValue MethodCodec::decode(const QByteArray& bytes) {
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(bytes, &error);
    if (error.error != QCborError::NoError) return QJsonValue(QJsonValue::Null);
    const QJsonValue json = value.toJsonValue();
    return json.isUndefined() ? QJsonValue(QJsonValue::Null) : json;
}

MethodReply MethodCodec::copy(const MethodReply& reply) {
    // Code and message pass as they are; the JSON parts go through the codec.
    if (reply.ok()) return MethodReply::success(copy(reply.value()));
    const MethodError& e = reply.error();
    return MethodReply::failure(e.code, e.message, copy(e.details));
}

}  // namespace velora
