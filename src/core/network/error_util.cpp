/*
 * Recognises lost connections by searching the failure text for known phrases, ignoring case, and
 * replaces such a text with one fixed sentence for the user. Other texts pass through, at most
 * trimmed and without their exception prefix.
 */
#include "core/network/error_util.h"

#include <QRegularExpression>

namespace velora {

namespace {
const QString kNetworkFailure = QStringLiteral("网络连接失败，请检查网络后重试");
}  // namespace

bool ErrorUtil::isNetworkErrorText(const QString& text) {
    if (text.isEmpty()) return false;
    // These must stay in lower case, because they are searched for in the lowered text.
    static const char* const phrases[] = {"failed host lookup",    "socketexception",        "connection refused",
                                          "connection reset",      "connection timed out",   "network is unreachable",
                                          "no route to host",      "software caused connection abort"};
    const QString lower = text.toLower();
    for (const char* phrase : phrases)
        if (lower.contains(QLatin1String(phrase))) return true;
    return false;
}

QString ErrorUtil::extractMessage(const ApiError& error) {
    // An error that did not come from a request counts as a program error, so false keeps its
    // exception prefix.
    if (!error.isRequestError()) return extractMessage(error.message, false);
    if (error.isNetworkKind() || isNetworkErrorText(error.message)) return kNetworkFailure;
    return error.message.isEmpty() ? QStringLiteral("未知错误") : error.message;
}

QString ErrorUtil::extractMessage(const std::exception& error) {
    return extractMessage(QString::fromUtf8(error.what()), true);
}

QString ErrorUtil::extractMessage(const QString& errorText, bool isException) {
    if (isNetworkErrorText(errorText)) return kNetworkFailure;
    QString text = errorText;
    if (isException) {
        // "FormatException: bad input" becomes "bad input"; a text with other characters before
        // the word, such as "a.FooException: x", stays whole.
        static const QRegularExpression prefix(QStringLiteral("^\\w*Exception:\\s*"));
        text.remove(prefix);  // at most one match: it is anchored
    }
    return text.trimmed();
}

}  // namespace velora
