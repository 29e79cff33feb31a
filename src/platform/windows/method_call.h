#pragma once

#include <QJsonValue>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace velora {

// Codes of the errors that the facility itself reports.
namespace MethodErrorCode {
// The receiver has no handler for the method (or the channel has no handler).
inline constexpr auto kNotImplemented = "NOT_IMPLEMENTED";
// No window with that id exists.
inline constexpr auto kWindowNotFound = "WINDOW_NOT_FOUND";
}  // namespace MethodErrorCode

// One named method call as the receiver sees it.
struct MethodCall {
    QString method;
    QJsonValue arguments;
};

struct MethodError {
    QString code;
    QString message;
    QJsonValue details;
};

// The answer to a method call: a value, or a coded error.
class MethodReply {
public:
    static MethodReply success(QJsonValue value = QJsonValue());
    static MethodReply failure(QString code, QString message = {}, QJsonValue details = QJsonValue());
    static MethodReply notImplemented(QString message = {});

    bool ok() const { return !error_.has_value(); }
    bool isNotImplemented() const { return error_ && error_->code == QLatin1String(MethodErrorCode::kNotImplemented); }
    // The value of a successful reply (null for a failed one).
    const QJsonValue& value() const { return value_; }
    // The error of a failed reply (empty for a successful one).
    const MethodError& error() const;
    // "CODE: message" for logs.
    QString describe() const;

private:
    QJsonValue value_;
    std::optional<MethodError> error_;
};

// A receiver of method calls. The reply may come after any number of waits.
using MethodHandler = std::function<QCoro::Task<MethodReply>(MethodCall)>;

// A finished task with `reply`, for handlers that answer at once.
QCoro::Task<MethodReply> replyNow(MethodReply reply);

}  // namespace velora
