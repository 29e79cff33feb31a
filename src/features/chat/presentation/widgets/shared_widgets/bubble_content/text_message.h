#pragma once

#include "domain/chat/chat_message.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;

namespace velora {

class DocumentTextView;
class TextSelectionRecord;

// The content of a text message's bubble: the text with the search keyword
// marked, with mentions and links, with links, or plain. Links open in the
// system browser; with selectable text the mouse selects, and a double press
// selects the whole text.
class TextMessage : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ChatMessage message;
        bool isSelf = false;
        std::optional<QString> ownUserId = std::nullopt;
        std::optional<QString> searchKeyword = std::nullopt;
        bool selectableText = false;
        // The window's text scale: the text is drawn that much larger.
        double textScale = 1.0;
    };
    using UrlOpener = std::function<bool(const QUrl&)>;

    explicit TextMessage(Inputs inputs, QWidget* parent = nullptr);
    ~TextMessage() override;

    // The text selected inside the bubble of `msgId` in the window of
    // `context`: its select-all, else the snapshot the open menu took of it,
    // else the mouse selection made in it; none otherwise.
    static std::optional<QString> getSelectedTextForMessage(QWidget* context, const QString& msgId);
    // A bubble's mouse selection changed (none or white space: no selection).
    static void setRegionSelectedText(QWidget* context, const std::optional<QString>& text, const QString& msgId);
    // Tests: replaces the system browser (nullptr restores it).
    static void setUrlOpener(UrlOpener opener);

    bool hasSelection() const { return hasSelection_; }
    // Whether the bubble asks the list around it to keep it.
    bool wantsKeepAlive() const;
    DocumentTextView* textView() const { return view_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildTextContent();
    void onDesktopPointerDown(const QMouseEvent* event);
    void desktopSelectAll();
    void clearDesktopSelection();
    void setHasSelection(bool value);
    void renewKeepAlive();
    void openLink(const QString& link);
    void attachToWindowRecord();

    Inputs inputs_;
    DocumentTextView* view_;
    bool hasSelection_ = false;
    qint64 lastPressTime_ = 0;
    QPointF lastPressPosition_;
    bool keepAliveSent_ = false;
    QPointer<TextSelectionRecord> record_;
    // Where the shown text was cut before its "…" (UTF-16 units); -1 when
    // the bubble shows the whole text.
    qsizetype cutAt_ = -1;
};

}  // namespace velora
