/*
 * Builds replies that carry either a value or an error, and turns undefined JSON into null so that
 * receivers meet a single empty form.
 */
#include "platform/windows/method_call.h"

namespace velora {

MethodReply MethodReply::success(QJsonValue value) {
    MethodReply r;
    r.value_ = value.isUndefined() ? QJsonValue() : std::move(value);
    return r;
}

MethodReply MethodReply::failure(QString code, QString message, QJsonValue details) {
    MethodReply r;
    r.error_ = MethodError{std::move(code), std::move(message), details.isUndefined() ? QJsonValue() : std::move(details)};
    return r;
}

MethodReply MethodReply::notImplemented(QString message) {
    return failure(QString::fromLatin1(MethodErrorCode::kNotImplemented), std::move(message));
}

// The result is a reference, so a successful reply returns a shared empty error that outlives the
// call.
const MethodError& MethodReply::error() const {
    static const MethodError none;
    return error_ ? *error_ : none;
}

QString MethodReply::describe() const {
    if (!error_) return QStringLiteral("ok");
    if (error_->message.isEmpty()) return error_->code;
    return error_->code + QStringLiteral(": ") + error_->message;
}

// Taking the reply by value gives the coroutine its own copy.
QCoro::Task<MethodReply> replyNow(MethodReply reply) { co_return reply; }

}  // namespace velora
