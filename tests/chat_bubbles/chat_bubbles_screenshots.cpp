// A strip of the message views on a real display: the sending spinner, the
// failure mark, the revoked, tips and fallback lines, the merged card and
// own and peer voice bubbles (the peer one unplayed, with its dot; the own
// one playing). Not a test: run it under Xvfb and look at the picture.
//
//   xvfb-run -s "-screen 0 1280x1024x24" chat_bubbles_screenshots <out-dir>
#include "fake_voice_player.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_content/audio_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/group_tips_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/merger_message_content.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/revoked_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/unknown_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "features/chat/presentation/widgets/shared_widgets/highlight_animation.h"
#include "features/chat/presentation/widgets/shared_widgets/message_status_widget.h"
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QVBoxLayout>

#include "../support/screenshot_tool.h"

#include <cstdio>

using namespace velora;

namespace {

// A message bubble around a content view, with the unplayed dot when asked.
class BubbleFrame : public QWidget {
public:
    // With a dot, the right margin grows by 12 pixels, so the content stays clear of the strip
    // that paintEvent keeps for the dot. The layout makes this widget the parent of content, which
    // is then deleted with it.
    BubbleFrame(QWidget* content, bool own, bool dot, QMargins padding) : own_(own), dot_(dot) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(padding.left(), padding.top(), padding.right() + (dot ? 12 : 0), padding.bottom());
        row->addWidget(content);
    }

protected:
    // Paints only the bubble and the dot; the content is a child widget and draws itself on top
    // afterwards.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QRectF r(rect());
        // Takes off the same 12 pixels the constructor added to the margin; change both together,
        // or the padding on the right will be uneven.
        if (dot_) r.adjust(0, 0, -12, 0);
        paintBubble(p, r, own_);
        if (dot_) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xE5, 0x39, 0x35));
            // A gap of 4 and a width of 8 fill the 12 pixels exactly. In a frame 100 wide the
            // bubble ends at 88 and the dot spans 92 to 100. QRectF::right() is the true edge,
            // without the one pixel offset of QRect.
            p.drawEllipse(QRectF(r.right() + 4, r.center().y() - 4, 8, 8));
        }
    }

private:
    bool own_;
    bool dot_;
};

// Builds one row, caption first, with the stretch before or after the view to push it right or
// left. The box has no parent until the caller adds it to a layout.
QWidget* captioned(const QString& caption, QWidget* view, Qt::Alignment align = Qt::AlignLeft) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(8, 4, 8, 4);
    auto* label = new QLabel(caption);
    // The same width for each caption makes the left-aligned views start at one common edge.
    label->setFixedWidth(130);
    label->setStyleSheet(QStringLiteral("color: #555; font-size: 11px;"));
    row->addWidget(label);
    if (align == Qt::AlignRight) row->addStretch();
    row->addWidget(view, 0, Qt::AlignVCenter);
    if (align != Qt::AlignRight) row->addStretch();
    return box;
}

// Lets fill set the plain fields first and builds the ChatMessage from them afterwards. The
// conversation is set before fill runs, so a caller may replace it. fill is called at once and not
// kept, so its lambda may capture locals by reference.
ChatMessage withFields(const std::function<void(ChatMessageFields&)>& fill) {
    ChatMessageFields f;
    f.conversationID = QStringLiteral("c2c_bob");
    fill(f);
    return ChatMessage(f);
}

}  // namespace

int main(int argc, char** argv) {
    // Runs before QApplication is built, so that whatever looks up its folders during start-up
    // already gets the private ones.
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const std::optional<QString> outDir = velora::test::outputFolder(argc, argv);
    if (!outDir) return 2;
    AppTheme::applyToApplication(&app);
    // Declared before strip, and so destroyed after it: the voice views are gone before the fake
    // player is. It must also exist before the first AudioMessage is made.
    velora::test::ScopedFakeVoicePlayer voice;

    // A one-byte file that gives the own voice message a local path to refer to. It stays in the
    // output folder beside the picture.
    const QString soundFile = QDir(*outDir).filePath(QStringLiteral("own.m4a"));
    QFile f(soundFile);
    if (f.open(QIODevice::WriteOnly)) f.write("x");
    f.close();

    // Lives on the stack and becomes the parent of each row added to its layout, so the views made
    // with new below are deleted when main returns.
    QWidget strip;
    QPalette grey = strip.palette();
    grey.setColor(QPalette::Window, QColor(0xF3, 0xF3, 0xF3));
    strip.setPalette(grey);
    strip.setAutoFillBackground(true);
    auto* column = new QVBoxLayout(&strip);
    column->setSpacing(6);

    // Status 1 with no callback gives the sending row; the failed row below uses status 3 and
    // passes one. The spinner shows only after a delay, which the timer at the end waits out.
    auto* sending = new MessageStatusWidget(withFields([](ChatMessageFields& m) {
        m.msgId = QStringLiteral("s1");
        m.isSelf = true;
        m.status = 1;
    }), {});
    column->addWidget(captioned(QStringLiteral("sending > 500 ms"), sending));
    column->addWidget(captioned(QStringLiteral("failed (own)"), new MessageStatusWidget(withFields([](ChatMessageFields& m) {
        m.msgId = QStringLiteral("s2");
        m.isSelf = true;
        m.status = 3;
    }), [] {})));

    // Sender, revoker and the ID handed to the widget are all "alice", which makes this the case
    // of a user taking back their own message.
    const ChatMessage revokedOwn = withFields([](ChatMessageFields& m) {
        m.msgId = QStringLiteral("r1");
        m.senderID = QStringLiteral("alice");
        m.revokerID = QStringLiteral("alice");
    });
    column->addWidget(captioned(QStringLiteral("revoked (own)"),
                                new RevokedMessage(revokedOwn, true, QStringLiteral("alice"), [] {}, [] {})));
    // Sender and revoker differ and neither is "alice", so the line has to name someone else as
    // the revoker. The nicknames are filled in for that.
    const ChatMessage revokedByAdmin = withFields([](ChatMessageFields& m) {
        m.msgId = QStringLiteral("r2");
        m.senderID = QStringLiteral("bob");
        m.senderNickname = QStringLiteral("Bob");
        m.revokerID = QStringLiteral("carol");
        m.revokerNickname = QStringLiteral("Carol");
    });
    column->addWidget(captioned(QStringLiteral("revoked (admin)"),
                                new RevokedMessage(revokedByAdmin, false, QStringLiteral("alice"), {}, [] {})));

    GroupTipsMessageData tips;
    tips.type = 2;
    tips.opMember.nickName = QStringLiteral("Alice");
    GroupTipsMemberInfo bob;
    bob.nickName = QStringLiteral("Bob");
    tips.memberList = {bob};
    column->addWidget(captioned(QStringLiteral("group tips"), new GroupTipsMessage(tips, BubbleColors::secondaryText)));

    column->addWidget(captioned(QStringLiteral("fallback"),
                                new BubbleFrame(new UnknownMessage, false, false, QMargins(12, 6, 12, 6))));

    // Five lines, one of them far longer than the card is likely to hold and one ending in an
    // emoji, so the picture shows how the card deals with both.
    const ChatMessage merged = withFields([](ChatMessageFields& m) {
        m.msgId = QStringLiteral("g1");
        m.type = 10;
        m.mergerMessage = MergerMessage{QString(),
                                        {QStringLiteral("Bob: 今晚一起吃饭吗？"), QStringLiteral("Alice: 好啊，几点？"),
                                         QStringLiteral("Bob: 七点，老地方见，别迟到了，这一行很长很长很长很长很长"),
                                         QStringLiteral("Alice: 好"), QStringLiteral("Bob: 👍")}};
    });
    column->addWidget(captioned(QStringLiteral("merged card"), new MergerMessageContent(merged, [] {})));

    // Captures by reference to reach soundFile. The pointer is kept because playback is started
    // once the strip is shown.
    auto* ownVoice = new AudioMessage(withFields([&](ChatMessageFields& m) {
        m.msgId = QStringLiteral("v1");
        m.type = 4;
        m.isSelf = true;
        m.audioDuration = 12;
        m.audioUrl = soundFile;
        m.isFromThisDevice = true;
    }), true);
    column->addWidget(captioned(QStringLiteral("own voice (playing)"),
                                new BubbleFrame(ownVoice, true, false, QMargins(12, 8, 12, 8)), Qt::AlignRight));
    auto* peerVoice = new AudioMessage(withFields([](ChatMessageFields& m) {
        m.msgId = QStringLiteral("v2");
        m.type = 4;
        m.audioDuration = 5;
    }), false);
    column->addWidget(captioned(QStringLiteral("peer voice, unplayed"),
                                new BubbleFrame(peerVoice, false, true, QMargins(12, 8, 12, 8))));
    // Sets no duration, to show how a bubble looks at the lower end, next to the 5 and 12 second
    // ones. It also has no dot, unlike the peer row above.
    auto* shortVoice = new AudioMessage(withFields([](ChatMessageFields& m) {
        m.msgId = QStringLiteral("v3");
        m.type = 4;
    }), false);
    column->addWidget(captioned(QStringLiteral("peer voice, 0 s"),
                                new BubbleFrame(shortVoice, false, false, QMargins(12, 8, 12, 8))));

    auto* flashed = new HighlightAnimation(new QLabel(QStringLiteral("a highlighted row")), true);
    flashed->setFixedHeight(36);
    column->addWidget(captioned(QStringLiteral("highlight (50 %)"), flashed));

    // Has to follow the last addWidget: the height comes from the size hint of the finished
    // column, while the width is fixed.
    strip.resize(560, strip.sizeHint().height());
    strip.show();
    // Started after show(), just before the timer is set, so the time played at the moment of the
    // grab is close to the timer's 700 ms.
    ownVoice->togglePlayPause();

    // Past the spinner's delay and into the waves' first quarter.
    QTimer::singleShot(700, &app, [&] {
        const QString file = QDir(*outDir).filePath(QStringLiteral("chat_bubbles.png"));
        // grab() renders the widget with its children into a pixmap, so the picture holds the
        // strip alone. save() returns false if the file cannot be written, and the printed word
        // reports it.
        const bool ok = strip.grab().save(file);
        std::printf("%s %s\n", ok ? "saved" : "FAILED", qPrintable(file));
        app.quit();
    });
    // The timer's lambda holds references to locals of main. They stay valid because exec()
    // returns only after the lambda has called quit().
    return app.exec();
}
