#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace velora::devserver {

// The request line and headers of one HTTP/1.x request.
struct RequestHead {
    QByteArray method;
    QByteArray path;   // the target up to "?", not decoded
    QByteArray query;  // the target after "?", raw
    int minorVersion = 1;
    QList<QPair<QByteArray, QByteArray>> headers;  // names in lower case, values trimmed
    std::optional<qint64> contentLength;

    QByteArray header(const QByteArray& lowerName) const;
    bool hasHeader(const QByteArray& lowerName) const;
    bool keepAlive() const;
};

// Parses the head without its final empty line; none when it is malformed:
// a bad request line, a target that is not a path, a bad header line, or a
// Content-Length that is not one decimal number.
std::optional<RequestHead> parseRequestHead(const QByteArray& head);

// Status line and headers of a response, ending with the empty line.
QByteArray responseHead(int status, const QList<QPair<QByteArray, QByteArray>>& headers);

}  // namespace velora::devserver
