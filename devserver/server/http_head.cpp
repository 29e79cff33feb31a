/*
 * Parses the request line and headers of an HTTP/1.x request and builds the head of a response.
 * Malformed input is refused as a whole, so callers never see a partly filled head. The parser
 * lower-cases header names, which the lookups rely on because they compare names byte for byte.
 * Repeated headers stay separate entries in order of arrival.
 */
#include "devserver/server/http_head.h"

#include <QRegularExpression>

namespace velora::devserver {

namespace {
// The pattern is anchored, so the whole text must match and empty text fails.
bool isToken(const QByteArray& text) {
    static const QRegularExpression token(QRegularExpression::anchoredPattern(QStringLiteral("[!#$%&'*+.^_`|~0-9A-Za-z-]+")));
    return token.match(QString::fromLatin1(text)).hasMatch();
}

// The header may be repeated and may hold a list, so "Upgrade, Close" matches "close". The option
// must be given in lower case.
bool hasConnectionOption(const RequestHead& head, const QByteArray& option) {
    for (const auto& [name, value] : head.headers) {
        if (name != "connection") continue;
        for (const QByteArray& part : value.split(',')) {
            if (part.trimmed().toLower() == option) return true;
        }
    }
    return false;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Status";
    }
}
}  // namespace

// The first of several equal names wins. An absent header and an empty value look alike here;
// hasHeader() tells them apart.
QByteArray RequestHead::header(const QByteArray& lowerName) const {
    for (const auto& [name, value] : headers) {
        if (name == lowerName) return value;
    }
    return {};
}

bool RequestHead::hasHeader(const QByteArray& lowerName) const {
    for (const auto& entry : headers) {
        if (entry.first == lowerName) return true;
    }
    return false;
}

// "close" wins when both options are present. With neither, HTTP/1.1 keeps the connection and
// HTTP/1.0 ends it.
bool RequestHead::keepAlive() const {
    if (hasConnectionOption(*this, "close")) return false;
    return minorVersion >= 1 || hasConnectionOption(*this, "keep-alive");
}

std::optional<RequestHead> parseRequestHead(const QByteArray& head) {
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) line.chop(1);
    }
    if (lines.isEmpty()) return std::nullopt;

    RequestHead result;
    const QList<QByteArray> parts = lines.first().split(' ');
    // split() keeps empty parts, so a doubled space gives more than three and the request is
    // refused.
    if (parts.size() != 3 || !isToken(parts[0])) return std::nullopt;
    if (parts[2] == "HTTP/1.1") result.minorVersion = 1;
    else if (parts[2] == "HTTP/1.0") result.minorVersion = 0;
    else return std::nullopt;
    const QByteArray& target = parts[1];
    if (!target.startsWith('/')) return std::nullopt;
    // Only the first "?" separates: "/a?b?c" gives path "/a" and query "b?c".
    const qsizetype q = target.indexOf('?');
    result.method = parts[0];
    result.path = q < 0 ? target : target.left(q);
    result.query = q < 0 ? QByteArray() : target.mid(q + 1);

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // An empty line has no colon and is refused too, so the head must not end with a line
        // break.
        const qsizetype colon = line.indexOf(':');
        // A folded continuation line or a name with spaces is refused.
        if (colon <= 0 || !isToken(line.left(colon))) return std::nullopt;
        QByteArray name = line.left(colon).toLower();
        QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            // Eighteen digits always fit a qint64, so the conversion cannot overflow. Signs, empty
            // values and lists such as "5, 5" do not match.
            static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,18}")));
            if (!digits.match(QString::fromLatin1(value)).hasMatch()) return std::nullopt;
            const qint64 length = value.toLongLong();
            // Repeated lengths must agree as numbers: "5" and "05" pass, while 5 and 6 would leave
            // the end of the body ambiguous.
            if (result.contentLength && *result.contentLength != length) return std::nullopt;
            result.contentLength = length;
        }
        result.headers.append({std::move(name), std::move(value)});
    }
    return result;
}

// The version is HTTP/1.1 whatever the request used. A status without its own phrase, such as 418,
// gives "HTTP/1.1 418 Status".
QByteArray responseHead(int status, const QList<QPair<QByteArray, QByteArray>>& headers) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    return out;
}

}  // namespace velora::devserver
