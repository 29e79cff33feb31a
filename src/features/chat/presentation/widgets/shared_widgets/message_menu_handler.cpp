/*
 * Turns one message and a set of permissions into the entries of its context menu. The entries are
 * appended one after another, each behind its own test: a flag, the message's status, its content,
 * or whether a callback was given. Two small helpers shape an entry, one carrying an asset path
 * and the other a ready-made icon. Nothing is kept between calls, and each entry holds its own
 * copy of its callback, so the list does not depend on the inputs staying alive.
 */
#include "features/chat/presentation/widgets/shared_widgets/message_menu_handler.h"

#include "domain/chat/im_codes.h"
#include "domain/chat/media_item.h"
#include "shared/widgets/shell_assets.h"

#include <QPixmap>

namespace velora {

namespace {
const QString kForwardIcon = QStringLiteral("assets/images/profile/menu_forward.svg");
const QString kQuoteIcon = QStringLiteral("assets/images/profile/menu_quote.svg");
const QString kCopyIcon = QStringLiteral("assets/images/profile/menu_copy.svg");
const QString kSaveIcon = QStringLiteral("assets/images/profile/menu_save.svg");
const QString kEditIcon = QStringLiteral("assets/images/profile/menu_edit.svg");
const QString kComplaintIcon = QStringLiteral("assets/images/profile/menu_complaint.svg");
const QString kDeleteIcon = QStringLiteral("assets/images/profile/menu_delete.svg");

bool nonEmpty(const std::optional<QString>& text) { return text && !text->isEmpty(); }

MessageActionMenuItem assetItem(const QString& label, const QString& asset, const std::function<void()>& onTap) {
    return MessageActionMenuItem{label, asset, QIcon(), onTap};
}

// Save and edit come as icons rather than asset paths.
MessageActionMenuItem iconItem(const QString& label, const QString& asset, const std::function<void()>& onTap) {
    // If the asset yields no pixmap, the icon stays null and the entry still appears with its
    // label and action.
    QIcon icon;
    const QPixmap pixmap = assetPixmap(asset, QSize(16, 16), 2.0);
    if (!pixmap.isNull()) icon.addPixmap(pixmap);
    return MessageActionMenuItem{label, std::nullopt, icon, onTap};
}
}  // namespace

// The tests are joined by "or", and the file URL and rich-text tests apply to messages of any
// type. A sound message with no URL, no pieces and an empty voiceText falls through to the last
// line and gives false.
bool MessageMenuHandler::hasCopyableContent(const ChatMessage& message, bool isVideoDownloaded) {
    const int type = message.type();
    if (type == MessageType::text || type == MessageType::image) return true;
    if (nonEmpty(message.fileUrl())) return true;
    if (isVideoMessage(message) && isVideoDownloaded) return true;
    if (message.richTextPieces() && !message.richTextPieces()->isEmpty()) return true;
    // The loading marker is a non-empty text too: the entry shows while a
    // transcription runs.
    return type == MessageType::sound && nonEmpty(message.localMessageData().voiceText);
}

QList<MessageActionMenuItem> MessageMenuHandler::buildMessageMenuItems(const Inputs& in) {
    QList<MessageActionMenuItem> items;
    if (in.canForward) items.append(assetItem(QStringLiteral("转发"), kForwardIcon, in.onForward));
    if (in.message.status() != MessageStatus::failed)
        items.append(assetItem(QStringLiteral("引用"), kQuoteIcon, in.onQuote));
    if (hasCopyableContent(in.message, in.isVideoDownloaded))
        items.append(assetItem(QStringLiteral("复制"), kCopyIcon, in.onCopy));
    // Here the callback itself is the condition, while the flags decide for forwarding and
    // re-editing, whose callbacks are not checked.
    if (in.onSaveAs) items.append(iconItem(QStringLiteral("另存为"), kSaveIcon, in.onSaveAs));
    if (in.canReEdit) items.append(iconItem(QStringLiteral("重新编辑"), kEditIcon, in.onReEdit));
    // The last two entries have no condition, so the list holds at least two. A failed text
    // message with no flags and no save action gets three: copy, complaint, delete.
    items.append(assetItem(QStringLiteral("投诉"), kComplaintIcon, in.onComplaint));
    items.append(assetItem(QStringLiteral("删除"), kDeleteIcon, in.onDelete));
    return items;
}

}  // namespace velora
