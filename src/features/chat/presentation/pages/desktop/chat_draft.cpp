/*
 * Turns the content of the message bar into a stored draft and back, and keeps a copy of that
 * draft in a JSON file on this device. ChatDraft::build writes local paths into the draft only
 * when this device keeps it, and restore takes back just the pictures and files that are still on
 * disk. LocalDraftCopy holds one file per user and conversation, with the time of saving and the
 * form in which the draft was handed to the service. A hand-off mark or conditional removal first
 * compares the draft held, so a newer one is left alone.
 */
#include "features/chat/presentation/pages/desktop/chat_draft.h"

#include "core/storage/atomic_file.h"
#include "shared/media/raster_picture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStandardPaths>

#include <algorithm>

namespace velora {

// A missing text is stored as an empty string, while a missing nickname, file name or custom data
// is stored as null, which messageFromQuote reads back as absent.
OrderedJsonObject ChatDraft::quoteObject(const ChatMessage& quoted) {
    OrderedJsonObject quote;
    quote.insert(u"messageID", quoted.msgId());
    quote.insert(u"type", quoted.type());
    quote.insert(u"text", quoted.text().value_or(QString()));
    quote.insertValue(u"senderNickname", quoted.senderNickname() ? QJsonValue(*quoted.senderNickname()) : QJsonValue());
    quote.insertValue(u"fileName", quoted.fileName() ? QJsonValue(*quoted.fileName()) : QJsonValue());
    quote.insertValue(u"customData", quoted.customData() ? QJsonValue(*quoted.customData()) : QJsonValue());
    return quote;
}

QString ChatDraft::build(const QList<QuillDraftPiece>& body, const QList<FilePreviewData>& files,
                         const std::optional<ChatMessage>& quote, Keeper keeper) {
    const bool local = keeper == Keeper::thisDevice;
    QList<QuillDraftPiece> pieces = body;
    // Content of a piece that is not text is cleared for a keeper elsewhere, but the piece itself
    // stays in the list. An image piece then reaches restore with an empty path and is dropped
    // there; files lose their path in the same way but keep name, size and type.
    if (!local)
        for (QuillDraftPiece& piece : pieces)
            if (piece.type != QLatin1String("text")) piece.content.clear();
    QList<QuillDraftFile> stored;
    for (const FilePreviewData& f : files) stored.append(QuillDraftFile{local ? f.path : QString(), f.name, f.size, f.type});
    return QuillDraft::encodeStored(pieces, stored,
                                    quote ? std::optional<OrderedJsonObject>(quoteObject(*quote)) : std::nullopt);
}

ChatMessage ChatDraft::messageFromQuote(const QJsonObject& quote, const QString& conversationID) {
    ChatMessageFields m;
    m.msgId = quote.value(QStringLiteral("messageID")).toString();
    m.conversationID = conversationID;
    // A type that is missing or no number falls back to 1.
    m.type = quote.value(QStringLiteral("type")).toInt(1);
    m.text = quote.value(QStringLiteral("text")).toString();
    // Tells an absent or null value from an empty string: null gives nullopt, "" gives a present
    // but empty text.
    const auto optionalText = [&quote](const char* key) -> std::optional<QString> {
        const QJsonValue v = quote.value(QLatin1String(key));
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    m.senderNickname = optionalText("senderNickname");
    m.fileName = optionalText("fileName");
    const QJsonValue custom = quote.value(QStringLiteral("customData"));
    if (custom.isObject()) m.customData = custom.toObject();
    // The stored quote says nothing about these four, so they get fixed values.
    m.isSelf = false;
    m.status = 2;
    m.timestamp = 0;
    m.isPeerRead = false;
    return ChatMessage(std::move(m));
}

std::optional<FilePreviewData> ChatDraft::waitingFileAt(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    const QFileInfo info(path);
    // The link test stands apart because isFile follows a symbolic link and would accept one that
    // leads to a file. A relative path is refused, as its meaning depends on the working
    // directory.
    if (!info.isAbsolute() || info.isSymLink() || !info.isFile()) return std::nullopt;
    const QString name = info.fileName();
    return FilePreviewData{path, name, info.size(), FilePreviewData::typeOfFile(path, name), std::nullopt};
}

// Pieces other than images pass unchanged, and so does the quote. A picture or file that fails its
// check is left out without failing the rest of the draft.
ChatDraft::Restored ChatDraft::restore(const QString& draft) {
    const StoredDraft stored = QuillDraft::decodeStored(draft);
    Restored restored;
    restored.quote = stored.quote;
    for (const QuillDraftPiece& piece : stored.pieces) {
        if (piece.type == QLatin1String("image")) {
            // The picture pasted then: still a picture (a raster one, by its
            // bytes), still where it was.
            if (!waitingFileAt(piece.content) || !readRasterFileHeader(piece.content)) continue;
        }
        restored.body.append(piece);
    }
    for (const QuillDraftFile& file : stored.files) {
        // Name, size and type come from the file as it is now, not from the draft. A path listed
        // twice is taken once: a, b, a gives a, b.
        std::optional<FilePreviewData> now = waitingFileAt(file.path);
        if (!now) continue;
        const bool listed = std::any_of(restored.files.cbegin(), restored.files.cend(),
                                        [&now](const FilePreviewData& f) { return f.path == now->path; });
        if (!listed) restored.files.append(*now);
    }
    return restored;
}

// ---- the copy on this device ----

namespace {
const QString kCopyConversation = QStringLiteral("conversationID");
const QString kCopyDraft = QStringLiteral("draft");
const QString kCopySavedAt = QStringLiteral("savedAt");
const QString kCopyHandedOffAs = QStringLiteral("handedOffAs");

bool writeCopy(const QString& path, const QString& conversationID, const LocalDraftCopy::Entry& entry) {
    QJsonObject o{{kCopyConversation, conversationID}, {kCopyDraft, entry.draft},
                  {kCopySavedAt, static_cast<double>(entry.savedAtMs)}};
    // Left out when there is no mark; read turns the missing key back into nullopt.
    if (entry.handedOffAs) o.insert(kCopyHandedOffAs, *entry.handedOffAs);
    return writeFileAtomically(path, QJsonDocument(o).toJson(QJsonDocument::Compact));
}
}  // namespace

QString LocalDraftCopy::pathFor(const QString& userID, const QString& conversationID) {
    // Ids name no path: their digest does.
    const QByteArray key = userID.toUtf8() + '\n' + conversationID.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/drafts/") +
           QString::fromLatin1(digest.left(40)) + QStringLiteral(".json");
}

bool LocalDraftCopy::save(const QString& userID, const QString& conversationID, const QString& draft,
                          qint64 savedAtMs) {
    if (userID.isEmpty() || conversationID.isEmpty()) return false;
    // A new save carries no hand-off mark, so one set for the previous draft goes with it.
    return writeCopy(pathFor(userID, conversationID), conversationID, Entry{draft, savedAtMs, std::nullopt});
}

void LocalDraftCopy::markHandedOff(const QString& userID, const QString& conversationID, const QString& draft,
                                   const QString& serviceDraft) {
    std::optional<Entry> copy = read(userID, conversationID);
    // Nothing is written when there is no copy, when the copy has moved on to another draft since,
    // or when it already bears this mark. Otherwise the mark is added and the time of saving
    // stays.
    if (!copy || copy->draft != draft || copy->handedOffAs == serviceDraft) return;
    copy->handedOffAs = serviceDraft;
    writeCopy(pathFor(userID, conversationID), conversationID, *copy);
}

std::optional<LocalDraftCopy::Entry> LocalDraftCopy::read(const QString& userID, const QString& conversationID) {
    if (userID.isEmpty() || conversationID.isEmpty()) return std::nullopt;
    QFile file(pathFor(userID, conversationID));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Broken JSON gives an empty object, which then fails the checks below and reads as no copy.
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonValue draft = o.value(kCopyDraft);
    const QJsonValue savedAt = o.value(kCopySavedAt);
    if (o.value(kCopyConversation).toString() != conversationID || !draft.isString() || !savedAt.isDouble())
        return std::nullopt;
    const double ms = savedAt.toDouble();
    // The upper bound lies below 2^53, so a whole number of milliseconds is exact as a double, and
    // the cast to qint64 cannot overflow. The test is worded so that a NaN would fail it too.
    if (!(ms >= 0 && ms < 9.0e15)) return std::nullopt;
    const QJsonValue handedOffAs = o.value(kCopyHandedOffAs);
    return Entry{draft.toString(), static_cast<qint64>(ms),
                 handedOffAs.isString() ? std::optional<QString>(handedOffAs.toString()) : std::nullopt};
}

// If "hi" was handed over and "hi all" saved since, a call with "hi" leaves the newer copy in
// place.
void LocalDraftCopy::removeIfHolds(const QString& userID, const QString& conversationID, const QString& draft) {
    const std::optional<Entry> copy = read(userID, conversationID);
    if (copy && copy->draft == draft) remove(userID, conversationID);
}

void LocalDraftCopy::remove(const QString& userID, const QString& conversationID) {
    if (userID.isEmpty() || conversationID.isEmpty()) return;
    // A file that does not exist makes this return false, which is ignored, so removing twice does
    // no harm.
    QFile::remove(pathFor(userID, conversationID));
}

}  // namespace velora
