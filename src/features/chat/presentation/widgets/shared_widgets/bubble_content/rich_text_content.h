#pragma once

#include "domain/chat/chat_message.h"
#include "domain/chat/rich_text_message.h"
#include "features/chat/presentation/utils/media_preview_helper.h"
#include "features/chat/presentation/utils/rich_clipboard.h"
#include "shared/widgets/picture_wants.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QTimer;

namespace velora {

class DocumentTextView;
class ProviderContainer;
class RichObjectHandler;

// The content of a rich-text message: its pieces as one flowing, selectable
// text, each piece starting a paragraph of its own, with the images inline
// and small inert cards for videos and files. A double click selects the
// whole bubble without moving the list; Ctrl+C (or Cmd+C) with the focus and
// a selection copies the touched pieces whole as rich clipboard content.
//
// An image piece is loaded only while the bubble draws it (it lies before the
// drawing limit) and its box lies, in part at least, in the part of the bubble
// its window shows: a piece scrolled out of that part, or the bubble hidden
// (not a window minimised), lets its load go and is asked for again once it is
// back in view. Each picture is decoded for its box and kept as much of it as
// the box shows.
class RichTextContent : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        ChatMessage message;
        QList<RichTextPiece> pieces;
        bool isSelf = false;
        std::optional<QString> ownUserId;
        QPointer<ProviderContainer> container;
        bool previewWithConversation = true;
        MediaListSource mediaList;  // what the preview steps through
        bool sameKindOnly = false;
        double textScale = 1.0;  // the window's text scale
    };

    // What an inline image shows now.
    enum class ImageShows { Placeholder, Loading, Picture, Broken };

    explicit RichTextContent(Inputs inputs, QWidget* parent = nullptr);
    ~RichTextContent() override;

    // The box of an inline image: 200 × 150 without both sides, else 200 on
    // the longer side with the picture's ratio.
    static QSize imageSize(const RichTextPiece& piece);
    // "512 B", "1.5 KB", "3.0 MB", "1.0 GB".
    static QString formatFileSize(qint64 bytes);

    bool drawsNothing() const { return empty_; }
    bool hasSelection() const { return hasSelection_; }
    bool selectAllRequested() const { return selectAllRequested_; }
    DocumentTextView* textView() const { return view_; }
    ImageShows imageShows(int pieceIndex) const;
    // The image pieces whose load is wanted now.
    QList<int> wantedPieces() const;
    // Where the picture of an image piece comes from (a file or a URL); empty
    // when it is drawn from nowhere.
    QString imageSource(int pieceIndex) const;

    // Copies the selected pieces (every piece after a double click).
    QCoro::Task<> copyRichTextToClipboard();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // A copy is over, with what it did.
    void copied(RichClipboard::Result result);
    void imagesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class RichObjectHandler;
    struct ImageState {
        ImageShows shows = ImageShows::Placeholder;
        QImage picture;
        QString source;
        std::optional<double> percent;
    };

    void buildDocument();
    bool isCopyKey(const QEvent* event) const;
    void onSelectionChanged();
    void desktopSelectAll();
    void openImageAt(const QPoint& pos);
    // Wants the loads of the image pieces drawn in view, lets go of the others.
    void lookAtView();
    QCoro::Task<> loadImage(int index);
    void updateImage(int index, const ImageState& state);
    bool anyRingTurning() const;

    Inputs inputs_;
    DocumentTextView* view_;
    RichObjectHandler* objects_;
    // Where each piece drawn lies in the document, by piece; the pieces past
    // the drawing limit have none.
    QList<RichClipboard::PieceSpan> spans_;
    // The pieces asked for (a piece let go is taken out again, and is
    // drawn as not loaded yet).
    QHash<int, ImageState> images_;
    // What wants each running load; deleted, it lets the load go.
    QHash<int, QObject*> wanted_;
    // The view's place with its window's look-out, which calls lookAtView.
    std::optional<WindowLookout::Looked> looked_;
    QTimer* ringTimer_;
    int ringAngle_ = 0;
    bool empty_ = false;
    bool hasSelection_ = false;
    bool selectAllRequested_ = false;
    int selectionStart_ = 0;
    int selectionEnd_ = 0;
};

}  // namespace velora
