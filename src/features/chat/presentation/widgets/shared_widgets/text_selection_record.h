#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace velora {

// What the text bubbles of one window have selected, for the copy entry of
// the message menu. The live selection is a double click's select-all; the
// region selection the last mouse selection of any bubble; the snapshot what
// the open menu saw when it opened. The region selection and the snapshot
// keep the id of the message they came from, so a copy never takes another
// bubble's fragment.
class TextSelectionRecord : public QObject {
    Q_OBJECT
public:
    // The record of the window of `context`, created on first use.
    static TextSelectionRecord* of(QWidget* context);

    const std::optional<QString>& liveText() const { return liveText_; }
    const std::optional<QString>& liveMessageId() const { return liveMessageId_; }
    const std::optional<QString>& snapshotText() const { return snapshotText_; }
    const std::optional<QString>& snapshotMessageId() const { return snapshotMessageId_; }
    const std::optional<QString>& regionText() const { return regionText_; }
    const std::optional<QString>& regionMessageId() const { return regionMessageId_; }

    // A select-all of the whole `text` of message `messageId`.
    void setLive(const QString& text, const QString& messageId);
    // A bubble's mouse selection: kept as given, or none when absent or only
    // white space; a kept one clears the live selection.
    void setRegion(const std::optional<QString>& text, const QString& messageId);
    // Freezes the selection as it is for the menu now opening.
    void takeSnapshot();
    void clearSnapshot();

    // The live selection of `messageId`, else the snapshot of it, else the
    // region selection made in its bubble, else none.
    std::optional<QString> selectedTextFor(const QString& messageId) const;
    // Whether any part of the record refers to `messageId` (its bubble must
    // then outlive scrolling).
    bool refersTo(const QString& messageId) const;

Q_SIGNALS:
    void changed();

private:
    explicit TextSelectionRecord(QObject* parent) : QObject(parent) {}

    std::optional<QString> liveText_;
    std::optional<QString> liveMessageId_;
    std::optional<QString> snapshotText_;
    std::optional<QString> snapshotMessageId_;
    std::optional<QString> regionText_;
    std::optional<QString> regionMessageId_;
};

}  // namespace velora
