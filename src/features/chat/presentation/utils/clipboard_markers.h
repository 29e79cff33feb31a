#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velora {

// One piece of copied rich content: "text" with its text, or "image" with the
// local path of the image (a remote URL when no local copy exists).
struct ClipboardPiece {
    QString type;
    QString content;

    static ClipboardPiece text(const QString& content) { return {QStringLiteral("text"), content}; }
    static ClipboardPiece image(const QString& content) { return {QStringLiteral("image"), content}; }
    bool isImage() const { return type == QLatin1String("image"); }
    bool operator==(const ClipboardPiece&) const = default;
};

// The two markers the chat moves through the clipboard's plain text: the
// content marker {"_vrc":1,"pieces":[{"type":…,"content":…}]} for text with
// inline images, and the file marker {"_vrf":1,"path":…,"name":…,"size":…,
// "type":…,"thumb":…} for a local file. Both are compact JSON with their keys
// in that order.
class ClipboardMarkers {
public:
    static constexpr auto kContentPrefix = "{\"_vrc\":";
    static constexpr auto kFilePrefix = "{\"_vrf\":";

    static QString encodeContent(const QList<ClipboardPiece>& pieces);
    static bool isContentMarker(const QString& text);
    // The "text" and "image" pieces in order (other types are skipped). On a
    // failure `error` says why and `pieces` holds those read before it.
    struct ContentReading {
        QList<ClipboardPiece> pieces;
        std::optional<QString> error;
    };
    static ContentReading decodeContent(const QString& text);

    struct FileMarker {
        QString path;
        QString name;
        qint64 size = 0;
        QString type;  // "image", "video" or "file"
        std::optional<QString> thumb;
        bool operator==(const FileMarker&) const = default;
    };
    static QString encodeFile(const FileMarker& marker);
    static bool isFileMarker(const QString& text);
    // The marker when it is one of version 1 with fields of the right types.
    // `error` is set when the text cannot be read or a field has another
    // type; a marker of another version is refused without one.
    static std::optional<FileMarker> decodeFile(const QString& text, QString* error = nullptr);

    // Puts `text` on the system clipboard as plain text. Whatever it holds,
    // it stays text: a copied message or typed text that reads like a marker
    // is pasted as that text.
    static void writePlainText(const QString& text);
    // Puts a marker this process built (encodeContent, encodeFile) on the
    // clipboard and remembers it as written here.
    static void writeMarker(const QString& markerText);
    // Remembers a marker text that went to the clipboard some other way (the
    // host's rich clipboard).
    static void noteWritten(const QString& markerText);
    // Whether this process put exactly this marker text on the clipboard as
    // a marker.
    static bool wasWrittenHere(const QString& markerText);

    // Copies that take a while ask for a ticket when they start and write the
    // clipboard only while theirs is still the newest one.
    static quint64 takeCopyTicket();
    static bool isNewestCopy(quint64 ticket);
};

}  // namespace velora
