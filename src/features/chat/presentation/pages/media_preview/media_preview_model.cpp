/*
 * Walks one index through a list of loosely typed maps and reads each map afresh whenever its
 * kind, its message or its identity is needed. The index stays inside the list, or at 0 when the
 * list is empty, because it is set only from a clamped value, a checked one or a position found by
 * search. beginLoadMore() marks a request as waiting and hands its arguments to the caller, who
 * does the sending; prepend(), loadMoreFailed() or update() ends the wait. The save flag is
 * independent of all this.
 */
#include "features/chat/presentation/pages/media_preview/media_preview_model.h"

#include "domain/chat/media_item.h"

#include <QSet>

#include <algorithm>

namespace velora {

namespace {

const QString kMsgId = QStringLiteral("msgId");
const QString kConversationID = QStringLiteral("conversationID");
const QString kType = QStringLiteral("type");
const QString kTimestamp = QStringLiteral("timestamp");
const QString kImageUrl = QStringLiteral("imageUrl");
const QString kVideoUrl = QStringLiteral("videoUrl");
const QString kVideoCoverUrl = QStringLiteral("videoCoverUrl");
const QString kRichTextPiece = QStringLiteral("richTextPiece");
const QString kFileSize = QStringLiteral("fileSize");

// Keeps "absent or null" apart from "present but empty": only the former gives nullopt, an empty
// text comes back as a value.
std::optional<QString> optionalText(const QVariantMap& item, const QString& key) {
    const QVariant value = item.value(key);
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toString();
}

// The declared size, when it is a byte count.
std::optional<qint64> sizeOf(const QVariantMap& item) {
    bool number = false;
    const double size = item.value(kFileSize).toDouble(&number);
    // The comparison is written so that NaN fails it too. The upper bound lies below the largest
    // qint64 (about 9.22e18), which keeps the cast defined; a fraction is cut, so 1536.7 gives
    // 1536.
    if (!number || !(size >= 0 && size < 9e18)) return std::nullopt;
    return static_cast<qint64>(size);
}

std::optional<int> pieceOf(const QVariantMap& item) {
    const QVariant value = item.value(kRichTextPiece);
    if (!value.isValid() || value.isNull()) return std::nullopt;
    return value.toInt();
}

// Which media an item is: its message, and its position among the pieces of
// a rich text. The position (digits, or "-" for the message itself) comes
// first and ends at the first "|", so two items share a text only when both
// parts are equal, whatever the message id holds.
QString idOf(const QVariantMap& item) {
    const std::optional<int> piece = pieceOf(item);
    return (piece ? QString::number(*piece) : QStringLiteral("-")) + QLatin1Char('|') + item.value(kMsgId).toString();
}
QString idOf(const QVariant& item) { return idOf(item.toMap()); }

}  // namespace

PreviewMediaKind previewMediaKind(const QVariantMap& item) {
    // A missing or non-numeric type reads as 0 and leaves the decision to the URLs. Video is
    // tested first, so an item of type 3 that also has a video URL counts as a video.
    const int type = item.value(kType).toInt();
    if (type == 5 || !optionalText(item, kVideoUrl).value_or(QString()).trimmed().isEmpty())
        return PreviewMediaKind::video;
    if (type == 3 || !optionalText(item, kImageUrl).value_or(QString()).trimmed().isEmpty())
        return PreviewMediaKind::image;
    return PreviewMediaKind::none;
}

MediaPreviewModel::MediaPreviewModel(const MediaPreviewArgs& args) { update(args); }

void MediaPreviewModel::update(const MediaPreviewArgs& args) {
    items_ = args.mediaList;
    index_ = clampIndex(args.currentIndex);
    conversationID_ = args.conversationID;
    restrict_ = args.restrictToSameMediaType;
    // Clearing the flag is enough, as the send time is read only while it is set. A running save
    // is left alone, so new media does not allow a second one.
    loadingMore_ = false;
}

int MediaPreviewModel::clampIndex(int index) const {
    // std::clamp needs its lower bound not above the upper one, and an empty list would give 0 and
    // -1.
    if (items_.isEmpty()) return 0;
    return std::clamp(index, 0, int(items_.size()) - 1);
}

std::optional<QVariantMap> MediaPreviewModel::currentItem() const {
    if (index_ < 0 || index_ >= items_.size()) return std::nullopt;
    return items_.at(index_).toMap();
}

PreviewMediaKind MediaPreviewModel::currentKind() const {
    const std::optional<QVariantMap> item = currentItem();
    return item ? previewMediaKind(*item) : PreviewMediaKind::none;
}

std::optional<ChatMessage> MediaPreviewModel::currentMessage() const {
    const std::optional<QVariantMap> item = currentItem();
    if (!item) return std::nullopt;
    ChatMessageFields fields;
    fields.msgId = item->value(kMsgId).toString();
    fields.conversationID = item->value(kConversationID).toString();
    fields.type = item->value(kType).toInt();
    fields.timestamp = item->value(kTimestamp).toLongLong();
    fields.imageUrl = optionalText(*item, kImageUrl);
    fields.videoUrl = optionalText(*item, kVideoUrl);
    fields.videoCoverUrl = optionalText(*item, kVideoCoverUrl);
    fields.richTextPiece = pieceOf(*item);
    fields.fileSize = sizeOf(*item);
    fields.isSelf = false;
    fields.isPeerRead = false;
    return ChatMessage(fields);
}

bool MediaPreviewModel::currentIsVideo() const {
    const std::optional<ChatMessage> message = currentMessage();
    return message && isVideoMessage(*message);
}

bool MediaPreviewModel::goTo(int index) {
    if (index < 0 || index >= items_.size()) return false;
    index_ = index;
    return true;
}

MediaPreviewModel::Step MediaPreviewModel::next() {
    // An empty list is not "at the last item": 0 differs from 0 + 1, goTo(1) refuses, and the
    // result is nothing.
    if (items_.size() == index_ + 1) return Step::atLastItem;
    return goTo(index_ + 1) ? Step::moved : Step::nothing;
}

MediaPreviewModel::Step MediaPreviewModel::previous() {
    // Index 0 also stands for an empty list, so stepping back there asks for older items as well.
    if (index_ < 1) return Step::askForOlder;
    return goTo(index_ - 1) ? Step::moved : Step::nothing;
}

bool MediaPreviewModel::isLoadingMore(qint64 nowMs) const {
    // With a request sent at 1000, the wait holds at 10999 and is over at 11000. The flag itself
    // stays set after that; the age alone lets the next request through.
    return loadingMore_ && nowMs - loadMoreSentMs_ < kLoadMoreExpiryMs;
}

std::optional<QJsonObject> MediaPreviewModel::beginLoadMore(qint64 nowMs) {
    if (isLoadingMore(nowMs) || !conversationID_) return std::nullopt;
    const QJsonValue before = items_.isEmpty()
                                  ? QJsonValue()
                                  : QJsonValue(items_.first().toMap().value(kTimestamp).toLongLong());
    loadingMore_ = true;
    loadMoreSentMs_ = nowMs;
    return QJsonObject{{kConversationID, *conversationID_}, {QStringLiteral("beforeTimestamp"), before}};
}

MediaPreviewModel::Prepended MediaPreviewModel::prepend(const QVariantList& incoming) {
    // Cleared before any filtering, so an answer that brings nothing new still ends the wait.
    loadingMore_ = false;
    const QString conversation = conversationID_.value_or(QString());
    const PreviewMediaKind kind = currentKind();
    QSet<QString> known;
    for (const QVariant& item : std::as_const(items_)) known.insert(idOf(item));

    QVariantList added;
    for (const QVariant& value : incoming) {
        const QVariantMap item = value.toMap();
        if (item.value(kConversationID).toString() != conversation) continue;
        // If the current item has no kind, there is nothing to compare with and the restriction
        // lets every kind in.
        if (restrict_ && kind != PreviewMediaKind::none && previewMediaKind(item) != kind) continue;
        const QString id = idOf(item);
        if (known.contains(id)) continue;
        // Recording each accepted id also drops repeats within the same answer.
        known.insert(id);
        added.append(item);
    }
    if (added.isEmpty()) return Prepended::nothingNew;

    // Taken before the lists are joined, because currentItem() looks up the old index in items_.
    const std::optional<QString> currentId =
        currentItem() ? std::optional<QString>(idOf(*currentItem())) : std::nullopt;
    const int oldIndex = index_;
    items_ = added + items_;
    int found = -1;
    if (currentId) {
        for (int i = 0; i < items_.size(); ++i) {
            if (idOf(items_.at(i)) == *currentId) {
                found = i;
                break;
            }
        }
    }
    // Items 0 to 2 with item 1 shown and three added in front give index 4. The search fails only
    // when there was no current item; then an empty list that receives three items clamps 0 + 3 to
    // 2, the last one.
    index_ = found >= 0 ? found : clampIndex(oldIndex + int(added.size()));
    return Prepended::added;
}

// Tests and sets the flag in one call. A caller that gets true must call endSave() on every way
// out, since update() does not release it.
bool MediaPreviewModel::beginSave() {
    if (saving_) return false;
    saving_ = true;
    return true;
}

}  // namespace velora
