/*
 * Pins down the message menu: which entries a message gets, in which order, and that each entry
 * runs its own action. Helpers build a message, wrap it in the handler's inputs and reduce the
 * resulting menu to its labels. The first test compares a table of inputs with whole label lists,
 * and the second switches the optional entries on, taps each one and looks at the recorded calls
 * and the pictures.
 */
#include "domain/chat/im_codes.h"
#include "domain/chat/local_message_data.h"
#include "features/chat/presentation/widgets/shared_widgets/message_menu_handler.h"
#include "shared/widgets/shell_assets.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace velora {
namespace {

// fill runs last, so a case can override any of the defaults. It is tested first because calling
// an empty std::function throws.
ChatMessage message(int type, int status, const std::function<void(ChatMessageFields&)>& fill = {}) {
    ChatMessageFields f;
    f.msgId = QStringLiteral("m1");
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = type;
    f.status = status;
    if (fill) fill(f);
    return ChatMessage(std::move(f));
}

QStringList labels(const QList<MessageActionMenuItem>& items) {
    QStringList out;
    for (const MessageActionMenuItem& item : items) out.append(item.label);
    return out;
}

// Leaves the flags and callbacks at their defaults, so each case states just what differs.
MessageMenuHandler::Inputs inputs(ChatMessage m) {
    MessageMenuHandler::Inputs in;
    in.message = std::move(m);
    return in;
}

struct MenuCase {
    const char* name;
    MessageMenuHandler::Inputs in;
    QStringList expected;
};

// Comparing whole lists catches an entry that moved as well as one that is missing. In these cases
// quoting drops out for a failed message and copying for content that is not there, while
// forwarding, saving and editing again depend on what the page passes in.
TEST(MessageMenu, EntriesFollowTheMessageAndThePage) {
    const int sent = MessageStatus::sent;
    const auto fileUrl = [](ChatMessageFields& f) { f.fileUrl = QStringLiteral("http://h/f.pdf"); };
    // The transcript is captured by value because the returned function is called after this one's
    // argument is gone.
    const auto voice = [](const QString& transcript) {
        return [transcript](ChatMessageFields& f) {
            f.localCustomData = LocalMessageData{false, transcript}.toJsonString();
        };
    };

    std::vector<MenuCase> cases;
    auto failedText = inputs(message(MessageType::text, MessageStatus::failed));
    cases.push_back({"failed text", failedText, {"复制", "投诉", "删除"}});
    // The case above holds its own copy of the inputs, so this change affects only the next one.
    failedText.canForward = true;
    cases.push_back({"failed text, forwardable", failedText, {"转发", "复制", "投诉", "删除"}});

    auto video = inputs(message(MessageType::video, sent));
    cases.push_back({"video never downloaded", video, {"引用", "投诉", "删除"}});
    // The flag alone adds the copy entry; the message itself is unchanged.
    video.isVideoDownloaded = true;
    cases.push_back({"video downloaded", video, {"引用", "复制", "投诉", "删除"}});
    auto customVideo = inputs(message(MessageType::custom, sent, [](ChatMessageFields& f) {
        f.videoUrl = QStringLiteral("http://h/v.mp4");
    }));
    customVideo.isVideoDownloaded = true;
    cases.push_back({"custom video downloaded", customVideo, {"引用", "复制", "投诉", "删除"}});

    auto file = inputs(message(MessageType::custom, sent, fileUrl));
    cases.push_back({"custom file", file, {"引用", "复制", "投诉", "删除"}});
    // An empty callback is enough, because the entry depends on the callback being set.
    file.onSaveAs = [] {};
    cases.push_back({"custom file with save", file, {"引用", "复制", "另存为", "投诉", "删除"}});
    cases.push_back({"custom without url", inputs(message(MessageType::custom, sent)), {"引用", "投诉", "删除"}});

    cases.push_back({"voice without transcript", inputs(message(MessageType::sound, sent)), {"引用", "投诉", "删除"}});
    // A stored but empty transcript counts as none, just like a message without local data.
    cases.push_back({"voice with empty transcript", inputs(message(MessageType::sound, sent, voice(QString()))),
                     {"引用", "投诉", "删除"}});
    cases.push_back({"voice with transcript", inputs(message(MessageType::sound, sent, voice(QStringLiteral("hi")))),
                     {"引用", "复制", "投诉", "删除"}});
    // The loading marker is stored where the transcript goes and counts as one, so copying is
    // offered while the transcription runs.
    cases.push_back({"voice being transcribed",
                     inputs(message(MessageType::sound, sent, voice(QString::fromUtf16(voiceTextLoadingMarker)))),
                     {"引用", "复制", "投诉", "删除"}});

    cases.push_back({"rich text", inputs(message(MessageType::custom, sent, [](ChatMessageFields& f) {
                         f.richTextPieces = QList<RichTextPiece>{RichTextPiece::textPiece(QStringLiteral("a"))};
                     })),
                     {"引用", "复制", "投诉", "删除"}});

    auto reEdit = inputs(message(MessageType::image, sent));
    reEdit.canForward = true;
    reEdit.canReEdit = true;
    reEdit.onSaveAs = [] {};
    // With every optional input on, this case fixes the relative order of all seven entries.
    cases.push_back({"everything", reEdit, {"转发", "引用", "复制", "另存为", "重新编辑", "投诉", "删除"}});

    for (const MenuCase& c : cases) {
        const QStringList got = labels(MessageMenuHandler::buildMessageMenuItems(c.in));
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.join(QLatin1Char(',')).toStdString();
        // Every list ends with the complaint and the delete.
        ASSERT_GE(got.size(), 2) << c.name;
        // The size check before this keeps the start position from going negative.
        EXPECT_EQ(got.mid(got.size() - 2), (QStringList{"投诉", "删除"})) << c.name;
    }
}

TEST(MessageMenu, EachEntryRunsItsOwnActionAndHasAPicture) {
    QStringList ran;
    MessageMenuHandler::Inputs in = inputs(message(MessageType::text, MessageStatus::sent));
    in.canForward = true;
    in.canReEdit = true;
    // Each callback appends its own word, so swapped or doubly connected actions show up in the
    // recorded list.
    in.onForward = [&] { ran << "forward"; };
    in.onQuote = [&] { ran << "quote"; };
    in.onCopy = [&] { ran << "copy"; };
    in.onSaveAs = [&] { ran << "save"; };
    in.onReEdit = [&] { ran << "reEdit"; };
    in.onComplaint = [&] { ran << "complaint"; };
    in.onDelete = [&] { ran << "delete"; };

    for (const MessageActionMenuItem& item : MessageMenuHandler::buildMessageMenuItems(in)) {
        // Fatal, because calling an empty std::function on the next line would throw.
        ASSERT_TRUE(item.onTap) << item.label.toStdString();
        item.onTap();
        // An entry brings either the name of an asset or a ready icon, and whichever it uses has
        // to yield a real picture.
        if (!item.iconAsset)
            EXPECT_FALSE(item.icon.isNull()) << item.label.toStdString();
        else
            EXPECT_FALSE(assetPixmap(*item.iconAsset, QSize(16, 16)).isNull()) << item.iconAsset->toStdString();
    }
    // The entries were tapped in menu order, so this also confirms that the actions follow the
    // order of the labels.
    EXPECT_EQ(ran, (QStringList{"forward", "quote", "copy", "save", "reEdit", "complaint", "delete"}));
}

}  // namespace
}  // namespace velora
