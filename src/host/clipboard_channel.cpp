/*
 * Answers the clipboard calls: handle checks the arguments, picks a read or write helper by method
 * name, and wraps the result in a reply. Reads turn the clipboard into local paths, saving a
 * copied bitmap to a file when no image file is there. Writes build a complete QMimeData before
 * handing it over, so a failure on the way leaves the old contents in place. Paths lists are
 * answered as JSON text, not as a JSON array value.
 */
#include "host/clipboard_channel.h"

#include "platform/logging/log_util.h"
#include "platform/windows/engine.h"
#include "shared/media/raster_picture.h"
#include "shared/services/host_clipboard.h"
#include "shared/utils/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QMimeData>

#include <memory>
#include <optional>

namespace velora {

namespace {

MethodReply badArgs(const char* message) {
    return MethodReply::failure(QStringLiteral("BAD_ARGS"), QString::fromLatin1(message));
}
MethodReply readFailed(const QString& message) { return MethodReply::failure(QStringLiteral("READ_FAILED"), message); }
MethodReply unreadableImage() { return readFailed(QStringLiteral("无法读取图片文件")); }

// The raster picture in the file at `path` (a chat's picture, often a
// peer's); null when there is none, it is another kind, or beyond the decode
// bounds.
QImage loadImage(const QString& path) { return readRasterFile(path).value_or(QImage()); }

QString absolutePath(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// Saves a copied bitmap as a new PNG file with an unpredictable name in the
// private temporary folder; none when it cannot be saved.
std::optional<QString> savePastedImage(const QImage& image) {
    std::unique_ptr<QFile> file = TempDir::createFile(QStringLiteral("paste"), QStringLiteral(".png"));
    QString reason;
    if (!file) {
        reason = QStringLiteral("cannot create a file in the temporary folder");
    } else {
        // The writer works on the file already created and open, so the name is never opened a
        // second time.
        QImageWriter writer(file.get(), "png");
        const QString path = file->fileName();
        // The flush pushes buffered bytes out, so a full disk shows up here and not after the path
        // has been handed back.
        if (writer.write(image) && file->flush()) {
            file->close();
            return path;
        }
        // UnknownError is also the writer's state when nothing went wrong in it; the failure then
        // came from the flush, and the file holds the reason.
        reason = writer.error() != QImageWriter::UnknownError ? writer.errorString() : file->errorString();
        file->close();
        QFile::remove(path);  // our own empty or partial file
    }
    Log::w(QStringLiteral("[Clipboard] 保存图片失败: ") + reason);
    return std::nullopt;
}

// The first file with an image extension wins, and other files are passed over. With no such file
// the bitmap is tried, so each call that gets that far may leave a new file. Nothing found and a
// failed save both give null, which the caller still answers as a success.
QJsonValue readImage(ClipboardAccess& clipboard) {
    for (const QUrl& url : clipboard.fileUrls()) {
        const QString path = url.toLocalFile();
        if (ClipboardChannel::isImagePath(path)) return path;
    }
    const QImage image = clipboard.image();
    if (image.isNull()) return QJsonValue();
    const std::optional<QString> saved = savePastedImage(image);
    return saved ? QJsonValue(*saved) : QJsonValue();
}

QStringList readFiles(ClipboardAccess& clipboard, bool images) {
    QStringList paths;
    for (const QUrl& url : clipboard.fileUrls()) {
        const QString path = url.toLocalFile();
        // Splits the clipboard's files in two: for "a.png" and "b.pdf", true gives the first and
        // false the second, so no file appears in both lists.
        if (ClipboardChannel::isImagePath(path) == images) paths.append(path);
    }
    return paths;
}

MethodReply writeImage(ClipboardAccess& clipboard, const QString& path) {
    // Tested apart from the decoding so that a missing file gets its own message; an empty path
    // ends here too.
    if (!QFileInfo::exists(path)) return readFailed(QStringLiteral("文件不存在: ") + path);
    const QImage image = loadImage(path);
    if (image.isNull()) return unreadableImage();
    auto contents = std::make_unique<QMimeData>();
    contents->setImageData(image);
    clipboard.replaceContents(std::move(contents));
    return MethodReply::success(true);
}

MethodReply writeFile(ClipboardAccess& clipboard, const QString& path) {
    if (!QFileInfo::exists(path)) return readFailed(QStringLiteral("文件不存在: ") + path);
    // A file URL needs an absolute path, as a relative one would mean nothing to the program that
    // pastes it.
    const QString absolute = absolutePath(path);
    auto contents = std::make_unique<QMimeData>();
    contents->setUrls({QUrl::fromLocalFile(absolute)});
    // The path goes along as text for programs that paste text and take no file URLs.
    contents->setText(absolute);
    clipboard.replaceContents(std::move(contents));
    return MethodReply::success(true);
}

// Has no separate existence test: a missing file gives the same answer as an undecodable one.
MethodReply writeImageWithText(ClipboardAccess& clipboard, const QString& path, const QString& text) {
    const QImage image = loadImage(path);
    if (image.isNull()) return unreadableImage();
    auto contents = std::make_unique<QMimeData>();
    contents->setImageData(image);
    contents->setText(text);
    clipboard.replaceContents(std::move(contents));
    return MethodReply::success(true);
}

// Takes the parts by position: HTML, text, picture path. Unlike the other picture writes, a
// picture that can't be loaded is left out and the rest is still written. With all parts empty the
// clipboard is replaced by empty contents, and the answer is still true.
MethodReply writeRichClipboard(ClipboardAccess& clipboard, const QJsonArray& parts) {
    // A missing part, or one that is no text, is the empty text.
    const auto part = [&parts](qsizetype i) { return parts.at(i).isString() ? parts.at(i).toString() : QString(); };
    const QString html = part(0);
    const QString text = part(1);
    const QString imagePath = part(2);
    auto contents = std::make_unique<QMimeData>();
    if (!html.isEmpty()) contents->setHtml(html);
    if (!text.isEmpty()) contents->setText(text);
    if (!imagePath.isEmpty()) {
        const QImage image = loadImage(imagePath);
        if (!image.isNull()) contents->setImageData(image);
    }
    clipboard.replaceContents(std::move(contents));
    return MethodReply::success(true);
}

}  // namespace

// Judges by name alone and never opens the file.
bool ClipboardChannel::isImagePath(const QString& path) {
    static const QStringList extensions = {
        QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("bmp"),
        QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("webp"), QStringLiteral("ico"),
    };
    // Only the last segment counts, so a dot in a folder name is no extension: "/x.png/readme" is
    // no image, while "/x/Photo.JPG" is.
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && extensions.contains(name.mid(dot + 1).toLower());
}

QString ClipboardChannel::jsonArrayText(const QStringList& paths) {
    static const char hex[] = "0123456789abcdef";
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (i > 0) out += QLatin1Char(',');
        out += QLatin1Char('"');
        // Goes by UTF-16 unit; both halves of a surrogate pair reach the default case and are
        // copied in order, which keeps the character whole.
        for (const QChar c : paths.at(i)) {
            const char16_t u = c.unicode();
            switch (u) {
            case u'"': out += QLatin1String("\\\""); break;
            case u'\\': out += QLatin1String("\\\\"); break;
            case u'\b': out += QLatin1String("\\b"); break;
            case u'\f': out += QLatin1String("\\f"); break;
            case u'\n': out += QLatin1String("\\n"); break;
            case u'\r': out += QLatin1String("\\r"); break;
            case u'\t': out += QLatin1String("\\t"); break;
            default:
                if (u < 0x20) {
                    out += QLatin1String("\\u00");
                    out += QLatin1Char(hex[u >> 4]);
                    out += QLatin1Char(hex[u & 0xf]);
                } else {
                    out += c;
                }
            }
        }
        out += QLatin1Char('"');
    }
    out += QLatin1Char(']');
    return out;
}

MethodReply ClipboardChannel::handle(const MethodCall& call, ClipboardAccess& clipboard) {
    const QString& method = call.method;
    const QJsonValue& args = call.arguments;
    if (method == QLatin1String(HostClipboard::kReadImage)) return MethodReply::success(readImage(clipboard));
    if (method == QLatin1String(HostClipboard::kReadAllImages)) {
        QStringList paths = readFiles(clipboard, true);
        if (paths.isEmpty()) {
            // A copied bitmap, saved anew.
            const QJsonValue pasted = readImage(clipboard);
            // readImage looks through the files again, finds no image as before, and goes on to
            // the bitmap. When it gives null the list stays empty and the answer is "[]".
            if (pasted.isString()) paths.append(pasted.toString());
        }
        return MethodReply::success(jsonArrayText(paths));
    }
    if (method == QLatin1String(HostClipboard::kReadAllFiles))
        return MethodReply::success(jsonArrayText(readFiles(clipboard, false)));
    if (method == QLatin1String(HostClipboard::kWriteImage) || method == QLatin1String(HostClipboard::kWriteFile)) {
        // Refuses only values that aren't texts; an empty text passes and fails later as a file
        // that doesn't exist.
        if (!args.isString()) return badArgs("filePath is empty");
        return method == QLatin1String(HostClipboard::kWriteImage) ? writeImage(clipboard, args.toString())
                                                                   : writeFile(clipboard, args.toString());
    }
    if (method == QLatin1String(HostClipboard::kWriteImageWithText)) {
        const QJsonArray list = args.toArray();
        // toArray gives an empty array for anything else, so the size test guards the two element
        // reads. Elements past the second are ignored.
        if (!args.isArray() || list.size() < 2 || !list.at(0).isString() || !list.at(1).isString())
            return badArgs("invalid arguments");
        return writeImageWithText(clipboard, list.at(0).toString(), list.at(1).toString());
    }
    if (method == QLatin1String(HostClipboard::kWriteRichClipboard)) {
        if (!args.isArray()) return badArgs("invalid arguments");
        return writeRichClipboard(clipboard, args.toArray());
    }
    return MethodReply::notImplemented();
}

void ClipboardChannel::registerOn(Engine& engine) {
    engine.setChannelHandler(QString::fromLatin1(HostClipboard::kChannel), [](MethodCall call) {
        // Made anew for each call, which loses nothing, as the object holds no state of its own.
        SystemClipboard clipboard;
        return replyNow(handle(call, clipboard));
    });
}

}  // namespace velora
