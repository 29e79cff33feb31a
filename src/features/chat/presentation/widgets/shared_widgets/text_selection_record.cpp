/*
 * Remembers selected text per window as three pairs of text and message id: live, region and
 * snapshot. Selections write the first two, and takeSnapshot() copies one of them into the third,
 * where later selections do not change it. Lookups go by message id and try live, then snapshot,
 * then region. Both halves of a pair are set and cleared together.
 */
#include "features/chat/presentation/widgets/shared_widgets/text_selection_record.h"

#include <QVariant>
#include <QWidget>

namespace velora {

namespace {
constexpr char kRecordProperty[] = "velora_textSelectionRecord";
}

TextSelectionRecord* TextSelectionRecord::of(QWidget* context) {
    if (!context) return nullptr;
    QWidget* window = context->window();
    // The cast is unchecked, so nothing but a TextSelectionRecord may be stored under this
    // property.
    if (auto* held = window->property(kRecordProperty).value<QObject*>()) return static_cast<TextSelectionRecord*>(held);
    auto* record = new TextSelectionRecord(window);
    window->setProperty(kRecordProperty, QVariant::fromValue<QObject*>(record));
    return record;
}

void TextSelectionRecord::setLive(const QString& text, const QString& messageId) {
    liveText_ = text;
    liveMessageId_ = messageId;
    Q_EMIT changed();
}

void TextSelectionRecord::setRegion(const std::optional<QString>& text, const QString& messageId) {
    // A blank selection drops the region pair but leaves the live one alone. Trimming serves only
    // the test: " hi " is kept with its spaces.
    if (!text || text->trimmed().isEmpty()) {
        regionText_.reset();
        regionMessageId_.reset();
    } else {
        regionText_ = text;
        regionMessageId_ = messageId;
        liveText_.reset();
        liveMessageId_.reset();
    }
    Q_EMIT changed();
}

void TextSelectionRecord::takeSnapshot() {
    if (liveText_) {
        snapshotText_ = liveText_;
        snapshotMessageId_ = liveMessageId_;
    } else {
        // With neither selection present this empties the snapshot, so one from an earlier menu
        // does not linger.
        snapshotText_ = regionText_;
        snapshotMessageId_ = regionText_ ? regionMessageId_ : std::nullopt;
    }
    Q_EMIT changed();
}

void TextSelectionRecord::clearSnapshot() {
    if (!snapshotText_ && !snapshotMessageId_) return;
    snapshotText_.reset();
    snapshotMessageId_.reset();
    Q_EMIT changed();
}

std::optional<QString> TextSelectionRecord::selectedTextFor(const QString& messageId) const {
    // An unset id equals no message id, so an empty pair is passed over. With live on "a" and a
    // snapshot of "b", asking for "b" returns the snapshot.
    if (liveMessageId_ == messageId) return liveText_;
    if (snapshotMessageId_ == messageId) return snapshotText_;
    if (regionMessageId_ == messageId) return regionText_;
    return std::nullopt;
}

bool TextSelectionRecord::refersTo(const QString& messageId) const {
    return liveMessageId_ == messageId || snapshotMessageId_ == messageId || regionMessageId_ == messageId;
}

}  // namespace velora
