#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora::devserver {

class ChatCore;

// The media of seeded chats, made here rather than read from anywhere:
// pictures (JPEG), a two-second video (Motion JPEG in AVI) and its cover,
// voice clips (WAV) and small text files.
class SeedMedia {
public:
    static constexpr int kImageCount = 6;
    // Picture `index` (0 to kImageCount - 1), each of its own size and colours.
    static QByteArray image(int index);
    // Names of the files and of the voice clips store() knows.
    static const QStringList& fileNames();
    static const QStringList& voiceNames();

    struct Stored {
        QString url;
        QString fileName;
        qint64 size = 0;
        int durationSecs = 0;  // voice clips
    };
    // Stores the named media ("video", "cover", a file or voice name) as
    // `owner`'s in the chat's media store.
    static std::optional<Stored> store(ChatCore& core, const QString& owner, const QString& name);
};

}  // namespace velora::devserver
