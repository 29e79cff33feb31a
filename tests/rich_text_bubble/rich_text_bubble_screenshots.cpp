// The rich-text bubble with a selection, call records on both sides and the
// default pill, on a real display. Not a test: run it under Xvfb and look.
//
//   xvfb-run -s "-screen 0 1280x1024x24" rich_text_bubble_screenshots <out-dir>
#include "core/theme/app_theme.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/custom_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/rich_text_content.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "platform/state/provider_container.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "../support/screenshot_tool.h"

#include <cstdio>

// Inputs are built with their leading fields; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace velora;

namespace {

// Builds a column of chat bubbles in one window and saves a grab of it as rich_text_bubble.png.
// main first writes two gradient pictures to the output folder, because the picture pieces refer
// to files by path. message and callRecord make the data, CustomMessage chooses the view for each
// message, and Bubble paints the background behind it. The provider container is set as root
// before the first widget is built and cleared once the event loop has ended. The grab runs from a
// timer, so pictures that load later have an event loop to arrive in.
QString savePicture(const QString& path, QSize size, QColor from, QColor to) {
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(image.rect(), g);
    // Painting ends before the save, so the painter has let go of the image when it is written.
    p.end();
    image.save(path, "PNG");
    return path;
}

// A bubble of one side around a content view.
class Bubble : public QWidget {
public:
    // The layout makes the content a child of the bubble, so the caller gives up ownership. Of the
    // 340 px maximum width, the side margins take 24, which leaves the content 316.
    Bubble(QWidget* content, bool own) : own_(own) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 10, 12, 10);
        layout->addWidget(content);
        setMaximumWidth(340);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintBubble(p, QRectF(rect()), own_);
    }

private:
    bool own_;
};

// The common fields are set before fill runs, so a caller can override them: the peer message
// replaces the id "m" with "p".
ChatMessage message(const std::function<void(ChatMessageFields&)>& fill) {
    ChatMessageFields f;
    f.msgId = QStringLiteral("m");
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = 2;
    f.status = 2;
    f.timestamp = 1'700'000'000;
    fill(f);
    return ChatMessage(f);
}

// Builds JSON in three layers: the inner object is stored as text under "data", and the outer
// object again as text under "custom_elem_data". A reader has to parse a string at each step.
QJsonObject callRecord(int callType, const QString& inviter, int actionType, std::optional<int> seconds) {
    QJsonObject inner{{QStringLiteral("call_type"), callType},
                      {QStringLiteral("data"), QJsonObject{{QStringLiteral("cmd"), callType == 2 ? "videoCall" : "audioCall"}}}};
    // Without a length the key is left out altogether, so a missing length stays distinct from one
    // of 0 seconds.
    if (seconds) inner.insert(QStringLiteral("call_end"), *seconds);
    const QJsonObject outer{{QStringLiteral("inviter"), inviter},
                            {QStringLiteral("actionType"), actionType},
                            {QStringLiteral("groupID"), QString()},
                            {QStringLiteral("data"), QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Compact))}};
    return {{QStringLiteral("custom_elem_data"), QString::fromUtf8(QJsonDocument(outer).toJson(QJsonDocument::Compact))}};
}

}  // namespace

int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const std::optional<QString> outDir = velora::test::outputFolder(argc, argv);
    // Leaves with code 2 before a picture is written or a window is built.
    if (!outDir) return 2;
    AppTheme::applyToApplication(&app);
    ProviderContainer container;
    ProviderContainer::setRoot(&container);

    const QString first = savePicture(QDir(*outDir).filePath(QStringLiteral("wide.png")), {800, 400},
                                      QColor(0x4F, 0x8E, 0xF7), QColor(0xF7, 0xC8, 0x4F));
    const QString second = savePicture(QDir(*outDir).filePath(QStringLiteral("tall.png")), {300, 600},
                                       QColor(0x3C, 0xB3, 0x71), QColor(0x1E, 0x3C, 0x72));
    // The sizes match the files written above. Fitted into 200 by 200, as the bubble does, 800x400
    // becomes 200x100 and 300x600 becomes 100x200.
    RichTextPiece wide = RichTextPiece::imagePiece(first);
    wide.imageWidth = 800;
    wide.imageHeight = 400;
    RichTextPiece tall = RichTextPiece::imagePiece(second);
    tall.imageWidth = 300;
    tall.imageHeight = 600;
    RichTextPiece video;
    video.type = QStringLiteral("video");
    RichTextPiece file;
    file.type = QStringLiteral("file");
    file.fileName = QStringLiteral("季度总结与下一阶段工作计划（最终版）.pptx");
    // 1'610'612 / 1'048'576 is about 1.54, so the size text has a fraction to round.
    file.fileSize = 1'610'612;

    // Declared after the container and so destroyed before it: the bubbles inside were given the
    // container's address.
    QWidget strip;
    strip.setAutoFillBackground(true);
    QPalette palette = strip.palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    strip.setPalette(palette);
    auto* column = new QVBoxLayout(&strip);

    const ChatMessage own = message([&](ChatMessageFields& f) {
        f.isSelf = true;
        // With both flags set, the local picture paths below may be read. The peer message sets
        // neither and names the same first file.
        f.isFromThisDevice = true;
        f.atUserList = QStringList{QStringLiteral("bob")};
        f.richTextPieces = QList<RichTextPiece>{RichTextPiece::textPiece(QStringLiteral("@Bob 看看这两张图，还有视频和文件：")),
                                                wide, tall, video, file,
                                                RichTextPiece::textPiece(QStringLiteral("周五前回复我 🙏"))};
    });
    // Kept in a variable because the selection further down needs this message's content view.
    auto* richOwn = new CustomMessage({own, QStringLiteral("alice"), &container});
    column->addWidget(new Bubble(richOwn, true), 0, Qt::AlignRight);

    const ChatMessage peer = message([&](ChatMessageFields& f) {
        f.msgId = QStringLiteral("p");
        f.atUserList = QStringList{QStringLiteral("alice")};
        f.richTextPieces = QList<RichTextPiece>{
            RichTextPiece::textPiece(QStringLiteral("@Alice 收到，这张本地路径的图不会被读取：")),
            RichTextPiece::imagePiece(first)};
    });
    column->addWidget(new Bubble(new CustomMessage({peer, QStringLiteral("alice"), &container}), false), 0,
                      Qt::AlignLeft);

    const ChatMessage callMine = message([](ChatMessageFields& f) {
        f.isSelf = true;
        f.customData = callRecord(1, QStringLiteral("alice"), 2, std::nullopt);
    });
    column->addWidget(new Bubble(new CustomMessage({callMine, QStringLiteral("alice"), &container}), true), 0,
                      Qt::AlignRight);
    const ChatMessage callPeer = message([](ChatMessageFields& f) {
        f.senderNickname = QStringLiteral("Bob");
        // 125 seconds is 2 min 5 s; the own record above passes no length, so the two pills show
        // both forms.
        f.customData = callRecord(2, QStringLiteral("bob"), 3, 125);
    });
    column->addWidget(new Bubble(new CustomMessage({callPeer, QStringLiteral("alice"), &container}), false), 0,
                      Qt::AlignLeft);
    // No pieces, video, file or custom data are set, so the view falls back to the default pill.
    // It goes straight into the column, without a Bubble around it.
    column->addWidget(new CustomMessage({message([](ChatMessageFields&) {})}), 0, Qt::AlignHCenter);
    column->addStretch();

    strip.resize(520, strip.sizeHint().height() + 40);
    strip.show();
    // A selection from inside the first text into the first picture.
    auto* rich = static_cast<RichTextContent*>(richOwn->content());
    // The cast is unchecked. It holds because the message has rich text pieces, and those come
    // first when CustomMessage chooses its view.
    rich->textView()->select(4, 25);

    // A fixed wait of 1.5 s gives the pictures time to load. Capturing locals by reference works
    // because main stays inside exec until this callback calls quit.
    QTimer::singleShot(1500, &app, [&] {
        const QString out = QDir(*outDir).filePath(QStringLiteral("rich_text_bubble.png"));
        const bool ok = strip.grab().save(out);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(out));
        app.quit();
    });
    const int code = app.exec();
    // The root is the address of a local variable, so it is cleared before main returns and the
    // container goes away.
    ProviderContainer::setRoot(nullptr);
    return code;
}
