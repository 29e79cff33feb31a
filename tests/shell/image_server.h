#pragma once

#include "test_images.h"

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QStringList>
#include <QTcpServer>

namespace velora::test {

// A loopback HTTP server that records the paths asked for and answers each
// with a canned body and status (404 for unknown paths).
class ImageServer {
public:
    struct Reply {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "image/png";
        QByteArray contentEncoding = {};  // none when empty
    };

    ImageServer() {
        server_.setMissingHandler([this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            const QString path = request.url().path();
            seen_.append(path);
            const auto it = replies_.constFind(path);
            if (it == replies_.constEnd()) {
                responder.write(QByteArray(), "text/plain", QHttpServerResponder::StatusCode::NotFound);
                return;
            }
            const auto status = static_cast<QHttpServerResponder::StatusCode>(it->status);
            if (it->contentEncoding.isEmpty())
                return responder.write(it->body, it->contentType.constData(), status);
            responder.write(it->body, {{"Content-Type", it->contentType}, {"Content-Encoding", it->contentEncoding}},
                            status);
        });
        port_ = server_.listen(QHostAddress::LocalHost, 0);
    }

    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path); }
    void answer(const QString& path, Reply reply) { replies_.insert(path, std::move(reply)); }
    int count(const QString& path) const { return static_cast<int>(seen_.count(path)); }
    const QStringList& seen() const { return seen_; }

    static QByteArray png(const QSize& size, const QColor& color) { return pngBytes(color, size); }

    // `inflated` zero bytes as a body of the content encoding `encoding`
    // ("gzip" or "deflate"): a few kilobytes a megabyte.
    static QByteArray zeros(const QByteArray& encoding, qint64 inflated) {
        // qCompress: the length (4 bytes), then the zlib stream, which is
        // what "deflate" names; gzip wraps the same raw deflate data (past
        // the zlib stream's 2-byte head, before its 4-byte check) in its own
        // head and trailer.
        const QByteArray zlib = qCompress(QByteArray(inflated, '\0')).mid(4);
        if (encoding == "deflate") return zlib;
        QByteArray gzip("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
        gzip += zlib.mid(2, zlib.size() - 6);
        const auto appendLe32 = [&gzip](quint32 value) {
            for (int i = 0; i < 4; ++i) gzip += char((value >> (8 * i)) & 0xff);
        };
        appendLe32(crc32OfZeros(inflated));
        appendLe32(quint32(inflated));
        return gzip;
    }

private:
    static quint32 crc32OfZeros(qint64 count) {
        quint32 table[256];
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        quint32 crc = 0xffffffffu;
        for (qint64 i = 0; i < count; ++i) crc = table[crc & 0xff] ^ (crc >> 8);
        return crc ^ 0xffffffffu;
    }

    QHttpServer server_;
    quint16 port_ = 0;
    QHash<QString, Reply> replies_;
    QStringList seen_;
};

}  // namespace velora::test
