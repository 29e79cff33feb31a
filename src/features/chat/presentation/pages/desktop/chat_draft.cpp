#include "features/chat/presentation/pages/desktop/chat_draft.h"

#include "features/conversation/data/domain/quill_draft.h"

#include <QFileInfo>
#include <QJsonValue>
#include <QStringList>

namespace velora {

QString ChatDraft::draftTextWithFiles(const QString& text, const QList<FilePreviewData>& files) {
    QStringList lines;
    for (const FilePreviewData& file : files)
        if (file.fitsDraftLine()) lines << file.toDraftLine();
    if (lines.isEmpty()) return text;
    const QString head = text.isEmpty() ? filesOnlyBody : text;
    return head + QLatin1Char('\n') + filesMarker + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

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

QString ChatDraft::build(const QString& body, const QList<FilePreviewData>& files,
                         const std::optional<ChatMessage>& quote) {
    const QString withFiles = draftTextWithFiles(body, files);
    if (!quote) return withFiles;
    return QuillDraft::encodeWithQuote(withFiles, quoteObject(*quote));
}

ChatMessage ChatDraft::messageFromQuote(const QJsonObject& quote, const QString& conversationID) {
    ChatMessageFields m;
    m.msgId = quote.value(QStringLiteral("messageID")).toString();
    m.conversationID = conversationID;
    m.type = quote.value(QStringLiteral("type")).toInt(1);
    m.text = quote.value(QStringLiteral("text")).toString();
    const auto optionalText = [&quote](const char* key) -> std::optional<QString> {
        const QJsonValue v = quote.value(QLatin1String(key));
        return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
    };
    m.senderNickname = optionalText("senderNickname");
    m.fileName = optionalText("fileName");
    const QJsonValue custom = quote.value(QStringLiteral("customData"));
    if (custom.isObject()) m.customData = custom.toObject();
    m.isSelf = false;
    m.status = 2;
    m.timestamp = 0;
    m.isPeerRead = false;
    return ChatMessage(std::move(m));
}

ChatDraft::FilesPart ChatDraft::readFiles(const QString& draft) {
    FilesPart part;
    const qsizetype at = draft.indexOf(filesMarker);
    if (at < 0) {
        part.text = draft;
        return part;
    }
    part.hadBlock = true;
    part.text = draft.left(at).trimmed();
    if (part.text == filesOnlyBody) part.text.clear();
    const QString block = draft.mid(at + filesMarker.size()).trimmed();
    if (block.isEmpty()) return part;
    for (const QString& line : block.split(QLatin1Char('\n'))) {
        std::optional<FilePreviewData> file = FilePreviewData::fromDraftLine(line);
        if (file && QFileInfo(file->path).isFile()) part.files.append(*file);
    }
    return part;
}

}  // namespace velora
