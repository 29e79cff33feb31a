#pragma once

#include "platform/windows/method_call.h"
#include "shared/utils/outcome.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace velora {

class Engine;

// The application's side of the host's clipboard channel on one window's
// engine: typed calls over the channel's methods, shared by every caller that
// copies or pastes. A failing method, or a window without the channel, comes
// back as a failed answer.
class HostClipboard {
public:
    static constexpr auto kChannel = "com.velora/clipboard_image";
    static constexpr auto kReadImage = "readImage";
    static constexpr auto kReadAllImages = "readAllImages";
    static constexpr auto kReadAllFiles = "readAllFiles";
    static constexpr auto kWriteImage = "writeImage";
    static constexpr auto kWriteFile = "writeFile";
    static constexpr auto kWriteImageWithText = "writeImageWithText";
    static constexpr auto kWriteRichClipboard = "writeRichClipboard";

    template <typename T>
    struct Answer {
        bool ok = false;
        T value{};
        QString error;  // "CODE: message" when not ok
    };

    explicit HostClipboard(Engine* engine);
    // The channel of the window that holds `widget` (the main window's when none).
    static HostClipboard of(const QWidget* widget);

    // The path of an image on the clipboard (an image file, or a pasted bitmap
    // saved by the host), or none.
    QCoro::Task<Answer<std::optional<QString>>> readImage() const;
    // The paths of the image files on the clipboard (or of the pasted bitmap).
    QCoro::Task<Answer<QStringList>> readAllImages() const;
    // The paths of the other local files on the clipboard.
    QCoro::Task<Answer<QStringList>> readAllFiles() const;
    QCoro::Task<Outcome> writeImage(QString imagePath) const;
    // Puts the HTML, the plain text and the image together, each only when not empty.
    QCoro::Task<Outcome> writeRichClipboard(QString html, QString text, QString imagePath) const;

    // The answer text of the two list reads as paths; none for a text that is
    // no JSON array of texts.
    static std::optional<QStringList> decodePaths(const QJsonValue& answer);

private:
    // Sends the call at once; the object may be gone by the time it answers.
    QCoro::Task<MethodReply> call(const char* method, QJsonValue arguments = QJsonValue()) const;

    QPointer<Engine> engine_;
};

}  // namespace velora
