/*
 * Serves HTTP on one socket: signed uploads into the object store, and downloads of site documents
 * and stored objects. A state machine drives it: Head collects a request and dispatch() picks the
 * handler, Body streams an upload to the store, and Sending streams a file out. A finished request
 * returns to Head or, without keep-alive, goes to Closing. A refusal goes to Lingering, where
 * input is read and discarded. Socket signals and timers move the states on, and drop() ends the
 * connection at once from any of them.
 */
#include "devserver/server/content_connection.h"

#include "devserver/server/byte_range.h"
#include "devserver/server/http_head.h"
#include "devserver/server/object_store.h"
#include "devserver/server/server_clock.h"
#include "devserver/server/site_content.h"
#include "devserver/server/upload_limits.h"
#include "devserver/server/upload_signer.h"
#include "platform/logging/log_util.h"

#include <QFile>
#include <QMimeDatabase>
#include <QTcpSocket>

#include <sys/socket.h>

#include <algorithm>

namespace velora::devserver {

namespace {
constexpr qint64 kMaxHead = 16 * 1024;
constexpr qint64 kChunk = 64 * 1024;
// Must stay above kMaxHead: with a smaller buffer an unfinished line could never grow past the
// head limit, and its 431 answer would not come.
constexpr qint64 kReadBuffer = 256 * 1024;
constexpr qint64 kWriteHighWater = 256 * 1024;
constexpr qint64 kIdleLimitMs = 60'000;
// A request head must arrive whole this long after its first byte, however
// slowly it trickles in.
constexpr Clock::Ms kHeadLimit{10'000};
// A refused request is read on while it sends, with at most this pause, for
// at most kLingerMaxMs in all.
constexpr qint64 kLingerLimitMs = 5'000;
// Needed beside the pause limit, because a client that keeps trickling bytes never pauses.
constexpr qint64 kLingerMaxMs = 120'000;
constexpr qint64 kLingerMaxBytes = 4 * 1024 * 1024;

// The largest body an upload may have.
qint64 largestUpload() {
    qint64 largest = 0;
    for (const UploadKind& kind : UploadLimits::kinds()) largest = std::max(largest, kind.maxBytes);
    return largest;
}

qint64 nowMs() { return Clock::instance().nowMs(); }

QByteArray contentTypeFor(const QString& key) {
    // Goes by the file name's extension only; the object's content is not looked at.
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(key, QMimeDatabase::MatchExtension);
    return type.isValid() ? type.name().toLatin1() : QByteArrayLiteral("application/octet-stream");
}
}  // namespace

ContentConnection::ContentConnection(QTcpSocket* socket, const ContentServices& services, QObject* parent)
    : QObject(parent), socket_(socket), services_(services), chunk_(kChunk, Qt::Uninitialized),
      lastActivityMs_(nowMs()) {
    // The socket becomes a child, so it lives exactly as long as this object unless it is deleted
    // earlier.
    socket_->setParent(this);
    // A bounded read buffer lets a fast sender wait for the disk instead of
    // filling the server's memory.
    socket_->setReadBufferSize(kReadBuffer);
    connect(socket_, &QTcpSocket::readyRead, this, &ContentConnection::onReadyRead);
    connect(socket_, &QTcpSocket::bytesWritten, this, &ContentConnection::onBytesWritten);
    connect(socket_, &QTcpSocket::disconnected, this, [this]() {
        // drop() clears incoming_ before it aborts the socket, so this reports only uploads that
        // the connection's own end cut short.
        if (incoming_) Log::w(QStringLiteral("[object store] upload of %1 broken off").arg(incoming_->key()));
        drop();
    });
    // The idle limits are checked every five seconds, so a connection can outstay them by about
    // that long.
    idleTimer_ = Clock::instance().repeat(std::chrono::seconds(5), this, [this]() { checkIdle(); });
    // Bytes that came before the signal was connected raise no new readyRead, so the first read is
    // queued by hand.
    if (socket_->bytesAvailable() > 0) QMetaObject::invokeMethod(this, &ContentConnection::onReadyRead, Qt::QueuedConnection);
}

ContentConnection::~ContentConnection() {
    idleTimer_.cancel();
    headTimer_.cancel();
}

void ContentConnection::onReadyRead() {
    lastActivityMs_ = nowMs();
    // Loops because a complete head changes the state while body bytes or the next request may
    // already be buffered, and those may bring no further signal.
    for (;;) {
        switch (state_) {
        case State::Head:
            if (readHead()) continue;
            return;
        case State::Body:
            readBody();
            return;
        case State::Lingering:
            lingerBytes_ += socket_->skip(socket_->bytesAvailable());
            // A refused upload may send as much as it declared, capped at the largest upload, or 4
            // MiB if that is more. Beyond that the connection is cut.
            if (lingerBytes_ > std::max(kLingerMaxBytes, lingerAllowance_)) drop();
            return;
        case State::Sending:
        case State::Closing:
            return;  // later requests wait in the socket until this one is answered
        }
    }
}

// Progress on the output side refills the file stream, or closes the sending side once a refusal
// has gone out.
void ContentConnection::onBytesWritten() {
    lastActivityMs_ = nowMs();
    if (state_ == State::Sending) pumpFile();
    else if (state_ == State::Lingering) shutdownSending();
}

bool ContentConnection::readHead() {
    // The timer starts with the first bytes and is not restarted by later ones, so trickling does
    // not extend the limit.
    if (!headTimer_.isActive() && (!head_.isEmpty() || socket_->bytesAvailable() > 0)) {
        headTimer_ = Clock::instance().singleShot(kHeadLimit, this, [this]() {
            // A head refused as too large leaves the timer running, so the state is checked before
            // refusing again.
            if (state_ == State::Head) refuse(408, "request head took too long");
        });
    }
    while (socket_->canReadLine()) {
        // One byte over the limit is enough to fail the next check, so an endless line is never
        // read whole.
        const QByteArray line = socket_->readLine(kMaxHead + 1);
        if (head_.size() + line.size() > kMaxHead) {
            refuse(431, "request head too large");
            return false;
        }
        if (line == "\r\n" || line == "\n") {
            if (head_.isEmpty()) continue;  // stray empty lines between requests
            headTimer_.cancel();
            // head_ is emptied before dispatch, so the next request on this connection starts from
            // nothing.
            QByteArray head = std::exchange(head_, QByteArray());
            while (head.endsWith('\n') || head.endsWith('\r')) head.chop(1);
            const auto parsed = parseRequestHead(head);
            if (!parsed) {
                refuse(400, "malformed request");
                return false;
            }
            dispatch(*parsed);
            // True means the head was consumed, even if dispatch refused it; the caller goes on by
            // the new state.
            return true;
        }
        head_ += line;
    }
    // Counts the buffered part of a line that has not ended yet, which the loop above never sees.
    if (head_.size() + socket_->bytesAvailable() > kMaxHead) refuse(431, "request head too large");
    else if (head_.isEmpty() && socket_->bytesAvailable() == 0) headTimer_.cancel();  // only empty lines came
    return false;
}

void ContentConnection::dispatch(const RequestHead& head) {
    keepAlive_ = head.keepAlive();
    // Body lengths are taken from Content-Length alone; the bytes of a chunked body would be
    // mistaken for the next request.
    if (head.hasHeader("transfer-encoding")) {
        refuse(411, "Content-Length required");
    } else if (head.method == "PUT") {
        handleUpload(head);
    } else if (head.method == "GET" || head.method == "HEAD") {
        // Nothing reads a body here, so its bytes would be parsed as the next request head.
        if (head.contentLength.value_or(0) > 0) refuse(400, "unexpected body");
        else handleDownload(head, head.method == "HEAD");
    } else {
        refuse(405, "method not allowed", {{"Allow", "GET, HEAD, PUT"}});
    }
}

// Checks run from key form to signature, size and duplicates, and the store is touched for writing
// only when all have passed. Each refusal returns before incoming_ is set.
void ContentConnection::handleUpload(const RequestHead& head) {
    // A refusal below is answered while the client may still be sending its
    // body: what it declared (within the largest upload) is read and dropped.
    lingerAllowance_ = std::min(head.contentLength.value_or(0), largestUpload());
    const QString key = QString::fromLatin1(head.path.mid(1));
    if (!ObjectStore::isValidKey(key)) return refuse(404, "no such upload key");
    if (!head.contentLength) return refuse(411, "Content-Length required");
    UploadGrant grant;
    switch (services_.signer->verify(key, head.query, services_.clock->nowSecs(), &grant)) {
    case UploadSigner::Verdict::BadSignature:
        return refuse(403, "signature mismatch");
    case UploadSigner::Verdict::Expired:
        return refuse(403, "upload URL expired");
    case UploadSigner::Verdict::Valid:
        break;
    }
    // The grant is filled in by verify(), so its limit counts only after the Valid verdict.
    if (*head.contentLength > grant.maxBytes) return refuse(413, "file too large");
    if (services_.store->isTaken(key)) return refuse(409, "already uploaded");
    incoming_ = services_.store->beginUpload(key);
    if (!incoming_) return refuse(500, "cannot store the upload");

    // A client that asked for this holds its body back until it arrives. Sending it after the
    // checks spares a refused client the transfer.
    if (head.header("expect").toLower() == "100-continue") socket_->write(responseHead(100, {}));
    bodyRemaining_ = *head.contentLength;
    state_ = State::Body;
    if (bodyRemaining_ == 0) finishUpload();
}

void ContentConnection::readBody() {
    while (bodyRemaining_ > 0 && socket_->bytesAvailable() > 0) {
        // Never reads past the declared length, so a following request stays in the socket. A body
        // of 100,000 bytes takes a read of up to 65,536 and then the remaining 34,464.
        const qint64 got = socket_->read(chunk_.data(), std::min(bodyRemaining_, kChunk));
        if (got <= 0) break;
        if (!incoming_->write(chunk_.constData(), got)) {
            Log::e(QStringLiteral("[object store] cannot write upload of %1").arg(incoming_->key()));
            // Released before the refusal, so the later disconnect is not also logged as a
            // broken-off upload.
            incoming_.reset();
            return refuse(500, "cannot store the upload");
        }
        bodyRemaining_ -= got;
    }
    if (bodyRemaining_ == 0) finishUpload();
}

void ContentConnection::finishUpload() {
    // Copied because the upload object is gone by the time the log line is written.
    const QString key = incoming_->key();
    const bool stored = incoming_->commit();
    incoming_.reset();
    // Success is reported only after the commit, so a 200 means the store accepted the object.
    if (!stored) return refuse(500, "cannot store the upload");
    Log::i(QStringLiteral("[object store] stored %1").arg(key));
    respond(200, {}, QByteArray());
    endRequest();
}

void ContentConnection::handleDownload(const RequestHead& head, bool headOnly) {
    // Site documents come first: an object whose key matches a document's path is not reachable
    // here.
    if (const auto doc = services_.site->document(head.path)) {
        respond(200, {{"Content-Type", doc->contentType}}, doc->body, headOnly);
        return endRequest();
    }
    const QString key = QString::fromLatin1(head.path.mid(1));
    const QString path = services_.store->objectPath(key);
    if (path.isEmpty()) {
        respond(404, {{"Content-Type", "text/plain"}}, "not found", headOnly);
        return endRequest();
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return refuse(500, "cannot read the object");
    const qint64 size = file->size();
    const RangeAnswer range = resolveRange(head.header("range"), size);
    Headers headers{{"Content-Type", contentTypeFor(key)}, {"Accept-Ranges", "bytes"}};
    if (range.kind == RangeAnswer::Kind::Unsatisfiable) {
        headers.append({"Content-Range", "bytes */" + QByteArray::number(size)});
        respond(416, headers, QByteArray(), headOnly);
        return endRequest();
    }
    qint64 first = 0;
    qint64 length = size;
    int status = 200;
    if (range.kind == RangeAnswer::Kind::Partial) {
        status = 206;
        first = range.first;
        // Both ends are inclusive, so 0 to 499 is 500 bytes.
        length = range.last - range.first + 1;
        headers.append({"Content-Range", "bytes " + QByteArray::number(range.first) + '-' +
                                             QByteArray::number(range.last) + '/' + QByteArray::number(size)});
    }
    headers.append({"Content-Length", QByteArray::number(length)});
    headers.append({"Connection", QByteArray(keepAlive_ ? "keep-alive" : "close")});
    // The head is written directly because respond() derives Content-Length from a body in memory,
    // and this one is streamed from the file.
    socket_->write(responseHead(status, headers));
    if (headOnly || length == 0 || !file->seek(first)) return endRequest();
    file_ = std::move(file);
    sendRemaining_ = length;
    // Set before pumping, since a small file may finish inside pumpFile(), which then moves to the
    // next state itself.
    state_ = State::Sending;
    pumpFile();
}

void ContentConnection::pumpFile() {
    // Stops once 256 KiB wait in the socket and resumes from onBytesWritten(), so a slow reader
    // holds at most about 320 KiB in memory, whatever the file's size.
    while (sendRemaining_ > 0 && socket_->bytesToWrite() < kWriteHighWater) {
        const qint64 got = file_->read(chunk_.data(), std::min(sendRemaining_, kChunk));
        if (got <= 0) {
            // The object shrank under us: the promised length cannot be kept.
            return drop();
        }
        socket_->write(chunk_.constData(), got);
        sendRemaining_ -= got;
    }
    if (sendRemaining_ == 0) {
        file_.reset();
        endRequest();
    }
}

// With headOnly the Content-Length still names the size of the body that is left out, as HEAD
// requires.
void ContentConnection::respond(int status, Headers headers, const QByteArray& body, bool headOnly) {
    headers.append({"Content-Length", QByteArray::number(body.size())});
    headers.append({"Connection", QByteArray(keepAlive_ ? "keep-alive" : "close")});
    QByteArray out = responseHead(status, headers);
    if (!headOnly) out += body;
    socket_->write(out);
}

// Ends the request with an error from any point. Keep-alive is turned off first so that the answer
// says close, and the state changes before the last call so that it discards input and does not
// parse it.
void ContentConnection::refuse(int status, const QByteArray& text, Headers headers) {
    Log::i(QStringLiteral("[content] refused with %1: %2").arg(status).arg(QString::fromLatin1(text)));
    keepAlive_ = false;
    headers.prepend({"Content-Type", "text/plain"});
    respond(status, headers, text);
    state_ = State::Lingering;
    lingerStartMs_ = nowMs();
    shutdownSending();
    // Input that is already buffered may raise no new signal, so it is discarded now. When
    // refuse() runs inside onReadyRead(), this nested call takes the Lingering branch and returns.
    onReadyRead();
}

void ContentConnection::endRequest() {
    if (!keepAlive_) {
        state_ = State::Closing;
        // Unlike abort(), this sends what is still queued before it closes.
        socket_->disconnectFromHost();
        return;
    }
    state_ = State::Head;
    // Queued, so a client that sends many requests at once is served from the event loop and not
    // by ever deeper calls.
    if (socket_->bytesAvailable() > 0) QMetaObject::invokeMethod(this, &ContentConnection::onReadyRead, Qt::QueuedConnection);
}

void ContentConnection::shutdownSending() {
    // Once the answer is out, close our sending side only: the client sees the
    // end of the answer while what it still sends is read and dropped, so the
    // connection does not end in a reset that could swallow the answer.
    if (sendingShut_ || socket_->bytesToWrite() > 0) return;
    socket_->flush();
    ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
    sendingShut_ = true;
}

void ContentConnection::checkIdle() {
    const qint64 now = nowMs();
    // Activity is any read or write, so the first limit catches a silent client and the second one
    // that keeps sending.
    if (state_ == State::Lingering &&
        (now - lastActivityMs_ > kLingerLimitMs || now - lingerStartMs_ > kLingerMaxMs))
        drop();
    else if (state_ != State::Closing && now - lastActivityMs_ > kIdleLimitMs) drop();
}

void ContentConnection::drop() {
    // abort() can emit disconnected, whose handler calls drop() again; the flag makes that call do
    // nothing.
    if (dropped_) return;
    dropped_ = true;
    incoming_.reset();
    file_.reset();
    state_ = State::Closing;
    socket_->abort();
    // Deferred because drop() often runs inside a signal of the socket, which this object owns.
    deleteLater();
}

}  // namespace velora::devserver
