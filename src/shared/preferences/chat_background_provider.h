#pragma once

#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <QCoroTask>

#include <optional>

namespace velora {

class ProviderContainer;
class UserStorage;

// The background of the chat page, in this order.
enum class ChatBackgroundType { defaults, chatBg1, chatBg2, chatBg3, chatBg4, custom };

// The stored text of a kind ("default", "chatBg1" … "custom").
QString chatBackgroundTypeValue(ChatBackgroundType type);
// The first kind whose stored text is `value`; `defaults` when none is.
ChatBackgroundType chatBackgroundTypeFromValue(const QString& value);
// The picture of a preset kind ("assets/…png"); empty for `defaults` and `custom`.
QString chatBackgroundAsset(ChatBackgroundType type);

struct ChatBackgroundState {
    ChatBackgroundType type = ChatBackgroundType::defaults;
    QString path;  // the custom image's absolute path; empty for every other kind
    bool isDarkImage = false;

    ChatBackgroundState copyWith(QString newPath) const {
        ChatBackgroundState next = *this;
        next.path = std::move(newPath);
        return next;
    }
    // Light text is wanted: the dark flag of a picture; never for `defaults`.
    bool isDarkBackground() const { return type != ChatBackgroundType::defaults && isDarkImage; }

    bool operator==(const ChatBackgroundState&) const = default;
};

// The user's chat background (global, not per user), kept under
// "chat_background" as {"type", "path", "isDarkImage"}. A custom image's path
// is stored from its "chat_background" folder on, and made absolute again
// below the application-support folder when read.
class ChatBackgroundNotifier : public Notifier<ChatBackgroundState> {
    Q_OBJECT
public:
    // `supportFolder`: the application-support folder that a stored relative
    // path is resolved against.
    // `container`: the window's container, which tells in which window the
    // holder runs (choices made outside the main window are sent to it).
    ChatBackgroundNotifier(UserStorage& storage, QString supportFolder, ProviderContainer* container = nullptr,
                           QObject* parent = nullptr);

    // The user's choice. A custom image is copied into the "chat_background"
    // folder first (on a worker, with its dark test); when the copy fails
    // nothing changes. Then the state is set and stored and, outside the main
    // window, "setChatBackground" is sent to the main window (a failed send is
    // ignored). A preset is measured from its asset; `defaults` and `custom`
    // without an image are plain and not dark.
    QCoro::Task<> setBackground(ChatBackgroundType type, QString imagePath = QString());

    // Applies a choice made in the settings window (main window). An unknown
    // type text reads as `defaults`; without a dark flag only a custom image
    // with a path is measured. Stores the type text as received.
    QCoro::Task<> updateFromCrossWindow(QString type, QString path, std::optional<bool> isDarkImage);

    // The stored text decoded; absent, empty or unreadable → the default.
    static ChatBackgroundState decode(const std::optional<QString>& stored);
    // The part of `absolutePath` from its first "chat_background" on, or the
    // path unchanged when it has none.
    static QString storagePath(const QString& absolutePath);
    // Whether a picture is dark: the mean luma of about 2000 samples of the
    // picture decoded at a width of 200 pixels is below 0.65. "assets/…"
    // paths are read from the embedded assets. Any failure → false.
    static bool isDarkImage(const QString& path);

    // The extension a copy of `pickedPath` gets: the file name's text from its
    // last "." on, lower-cased; ".png" when the name has no ".". Folder names
    // play no part.
    static QString customImageExtension(const QString& pickedPath);
    // Copies `pickedPath` to "<folder>/custom_bg_<nowMs><ext>" (the folder is
    // made when missing), then deletes every other plain file of the folder.
    // Nothing on failure, and then the folder is left as it was.
    static std::optional<QString> copyCustomImage(const QString& pickedPath, const QString& folder, qint64 nowMs);

private:
    UserStorage& storage_;
    QString supportFolder_;
    QPointer<ProviderContainer> container_;
    // One worker: copies and dark tests run, and their choices apply, in the
    // order they were made.
    QThreadPool worker_;
};

// A holder over the process's storage and application-support folder.
ChatBackgroundNotifier* createChatBackgroundNotifier(ProviderContainer* container = nullptr);

// The main window and the settings window each hold one; sign-out leaves it.
inline const Provider<ChatBackgroundNotifier> chatBackgroundProvider{
    QStringLiteral("chatBackgroundProvider"),
    [](ProviderContainer& container) { return createChatBackgroundNotifier(&container); }};

}  // namespace velora
