#pragma once

#include <QImage>
#include <QList>
#include <QUrl>

#include <memory>

class QMimeData;

namespace velora {

// What the clipboard channel needs of the system clipboard.
class ClipboardAccess {
public:
    virtual ~ClipboardAccess() = default;
    // The local file URLs on the clipboard, in clipboard order.
    virtual QList<QUrl> fileUrls() = 0;
    // The picture on the clipboard (a copied bitmap) when it is a raster
    // picture the client decodes; null when there is none.
    virtual QImage image() = 0;
    // Replaces everything on the clipboard with `contents`.
    virtual void replaceContents(std::unique_ptr<QMimeData> contents) = 0;
};

// The application's QClipboard (its general clipboard, not the selection).
class SystemClipboard : public ClipboardAccess {
public:
    QList<QUrl> fileUrls() override;
    QImage image() override;
    void replaceContents(std::unique_ptr<QMimeData> contents) override;

    // The local file URLs of `data`: its text/uri-list, or when it has none,
    // the file manager's copied-files list (an action line, then one URL a line).
    static QList<QUrl> localFileUrls(const QMimeData& data);
    // The picture of `data`: as this process put it there, or, from another
    // program, as its PNG, JPEG or GIF bytes (tried in that order), decoded as
    // that kind only and within the decode bounds; null when it holds none.
    static QImage imageOf(const QMimeData& data);
};

}  // namespace velora
