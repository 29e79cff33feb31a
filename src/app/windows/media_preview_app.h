#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QVariantList>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace velora {

struct MethodCall;
class MethodReply;
class MediaPreviewPageHandle;

// The media-preview window's application. It answers "updateMediaPreview" and
// "prependMedia" from the main window (other methods: "Not implemented: " and
// the name) and reports "windowClosed" with "mediaPreview" when Escape or the
// close button hides it.
class MediaPreviewApp : public QWidget {
    Q_OBJECT
public:
    MediaPreviewApp(QVariantList mediaList, int currentIndex, std::optional<QString> conversationID,
                    bool restrictToSameMediaType, QWidget* parent = nullptr);
    ~MediaPreviewApp() override;

    const QVariantList& mediaList() const { return mediaList_; }
    int currentIndex() const { return currentIndex_; }
    const std::optional<QString>& conversationID() const { return conversationID_; }
    bool restrictToSameMediaType() const { return restrictToSameMediaType_; }

    // The window method handler of this window (installed when the app is
    // placed in its engine's window; public for the entry point and tests).
    QCoro::Task<MethodReply> handleMethod(MethodCall call);

    // Escape and the window's close button: release the video, tell the main
    // window, hide. Every request repeats these steps.
    QCoro::Task<> closeWindow();

    // The page's operations, or nullptr while there is no page.
    MediaPreviewPageHandle* page() const;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void attachToEngine();

    QVariantList mediaList_;
    int currentIndex_ = 0;
    std::optional<QString> conversationID_;
    bool restrictToSameMediaType_ = false;
    QPointer<QWidget> page_;
    bool attached_ = false;
};

}  // namespace velora
