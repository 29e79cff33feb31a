/*
 * Encodes and decodes the two JSON markers the chat puts on the clipboard as plain text, and
 * remembers which texts this process wrote as markers. Recognising a marker is a bare prefix test;
 * decoding parses the whole text and checks field types. One record hung on the application object
 * is shared by all the static methods. It holds the written texts, which tell a marker of this
 * process from look-alike text, and the copy counter, which lets a slow copy find out that a later
 * one has started.
 */
#include "features/chat/presentation/utils/clipboard_markers.h"

#include "shared/utils/ordered_json.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QVariant>

namespace velora {

namespace {
constexpr char kWrittenProperty[] = "velora_writtenClipboardMarkers";

// The marker texts this process wrote, kept on the application object so
// they last exactly as long as the process's clipboard use.
class WrittenMarkers : public QObject {
public:
    using QObject::QObject;
    QSet<QString> texts;
    quint64 lastCopyTicket = 0;

    // With `create` false a missing record is answered as null, which readers take as "nothing
    // written yet". The cast holds because the property is set only below, with a WrittenMarkers.
    // The application is the record's parent and so deletes it.
    static WrittenMarkers* get(bool create) {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return nullptr;
        if (auto* held = app->property(kWrittenProperty).value<QObject*>()) return static_cast<WrittenMarkers*>(held);
        if (!create) return nullptr;
        auto* record = new WrittenMarkers(app);
        app->setProperty(kWrittenProperty, QVariant::fromValue<QObject*>(record));
        return record;
    }
};

// `error` may be null and is written only on failure.
std::optional<QJsonObject> parseObject(const QString& text, QString* error) {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error) *error = parseError.errorString();
        return std::nullopt;
    }
    // Valid JSON is not enough: `[1]` parses without an error and is refused here.
    if (!doc.isObject()) {
        if (error) *error = QStringLiteral("not an object");
        return std::nullopt;
    }
    return doc.object();
}
}  // namespace

QString ClipboardMarkers::encodeContent(const QList<ClipboardPiece>& pieces) {
    OrderedJsonArray list;
    for (const ClipboardPiece& piece : pieces)
        list.append(OrderedJsonObject().insert(u"type", piece.type).insert(u"content", piece.content));
    return OrderedJsonObject().insert(u"_vrc", 1).insert(u"pieces", list).toJsonString();
}

// Looks only at the start, so a text that passes can still fail in decodeContent, and a leading
// space is enough to be refused.
bool ClipboardMarkers::isContentMarker(const QString& text) { return text.startsWith(QLatin1String(kContentPrefix)); }

ClipboardMarkers::ContentReading ClipboardMarkers::decodeContent(const QString& text) {
    ContentReading reading;
    QString error;
    const std::optional<QJsonObject> root = parseObject(text, &error);
    if (!root) {
        reading.error = error;
        return reading;
    }
    const QJsonValue pieces = root->value(QStringLiteral("pieces"));
    if (!pieces.isArray()) {
        reading.error = QStringLiteral("pieces is not a list");
        return reading;
    }
    for (const QJsonValue& item : pieces.toArray()) {
        const QJsonObject piece = item.toObject();
        const QJsonValue type = piece.value(QStringLiteral("type"));
        const QJsonValue content = piece.value(QStringLiteral("content"));
        // toObject gives an empty object for anything else, so the lookups above do no harm and
        // the item's own type is checked here. Pieces already appended stay in the reading beside
        // the error.
        if (!item.isObject() || !type.isString() || !content.isString()) {
            reading.error = QStringLiteral("a piece is not an object of texts");
            return reading;
        }
        // A piece of another type is skipped without an error, but only once its fields proved to
        // be strings: text, video, image gives two pieces.
        if (type.toString() == QLatin1String("text") || type.toString() == QLatin1String("image"))
            reading.pieces.append({type.toString(), content.toString()});
    }
    return reading;
}

QString ClipboardMarkers::encodeFile(const FileMarker& marker) {
    // Ordered on purpose: a QJsonObject sorts its keys and would put "name" before "path".
    OrderedJsonObject json;
    json.insert(u"_vrf", 1)
        .insert(u"path", marker.path)
        .insert(u"name", marker.name)
        .insert(u"size", marker.size)
        .insert(u"type", marker.type);
    // Without a thumbnail the key is left out; decodeFile reads a missing key and a null alike as
    // no thumbnail.
    if (marker.thumb) json.insert(u"thumb", *marker.thumb);
    return json.toJsonString();
}

bool ClipboardMarkers::isFileMarker(const QString& text) { return text.startsWith(QLatin1String(kFilePrefix)); }

std::optional<ClipboardMarkers::FileMarker> ClipboardMarkers::decodeFile(const QString& text, QString* error) {
    const std::optional<QJsonObject> root = parseObject(text, error);
    if (!root) return std::nullopt;
    // A missing "_vrf" is undefined and so differs from 1 too. `error` stays untouched here,
    // unlike in the other refusals.
    if (root->value(QStringLiteral("_vrf")) != QJsonValue(1)) return std::nullopt;
    const QJsonValue path = root->value(QStringLiteral("path"));
    const QJsonValue name = root->value(QStringLiteral("name"));
    const QJsonValue size = root->value(QStringLiteral("size"));
    const QJsonValue type = root->value(QStringLiteral("type"));
    const QJsonValue thumb = root->value(QStringLiteral("thumb"));
    // toInteger answers 0 for a number that is not whole, so 1.5 is compared with 0 and refused,
    // while 2048 equals itself and passes.
    const bool wholeSize = size.isDouble() && size.toDouble() == static_cast<double>(size.toInteger());
    if (!path.isString() || !name.isString() || !wholeSize || !type.isString() ||
        !(thumb.isUndefined() || thumb.isNull() || thumb.isString())) {
        if (error) *error = QStringLiteral("a field has the wrong type");
        return std::nullopt;
    }
    FileMarker marker{path.toString(), name.toString(), size.toInteger(), type.toString(), std::nullopt};
    if (thumb.isString()) marker.thumb = thumb.toString();
    return marker;
}

// Looking the record up without creating it is enough: where there is none, no text is remembered
// and there is nothing to forget.
void ClipboardMarkers::writePlainText(const QString& text) {
    // Text that reads like a marker (a peer's message, typed text) must not
    // pass for one this process wrote.
    if (WrittenMarkers* record = WrittenMarkers::get(false)) record->texts.remove(text);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

void ClipboardMarkers::writeMarker(const QString& markerText) {
    // Noted before the clipboard changes, so that whoever reacts to the change already finds the
    // text remembered.
    noteWritten(markerText);
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(markerText);
}

// Noting a text twice changes nothing. It stays remembered until writePlainText is given the very
// same text.
void ClipboardMarkers::noteWritten(const QString& markerText) {
    if (WrittenMarkers* record = WrittenMarkers::get(true)) record->texts.insert(markerText);
}

bool ClipboardMarkers::wasWrittenHere(const QString& markerText) {
    const WrittenMarkers* record = WrittenMarkers::get(false);
    return record && record->texts.contains(markerText);
}

// Tickets count up from 1; 0 is given only when there is no application object to hold the
// counter.
quint64 ClipboardMarkers::takeCopyTicket() {
    WrittenMarkers* record = WrittenMarkers::get(true);
    return record ? ++record->lastCopyTicket : 0;
}

// If one copy took ticket 1 and a later one ticket 2, the counter stands at 2, so the first is
// refused and the second may write. Without a record no ticket was counted, and nothing can be
// newer.
bool ClipboardMarkers::isNewestCopy(quint64 ticket) {
    const WrittenMarkers* record = WrittenMarkers::get(false);
    return !record || record->lastCopyTicket == ticket;
}

}  // namespace velora
