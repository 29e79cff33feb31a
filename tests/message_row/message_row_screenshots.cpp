// A gallery of message rows, the read members sheet and the report form on a
// real display.
// Not a test: run it under Xvfb and look at the pictures.
//
//   xvfb-run -s "-screen 0 1280x1024x24" message_row_screenshots <out-dir>
#include "core/theme/app_theme.h"
#include "features/chat/presentation/widgets/complaint/desktop_complaint_dialog.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "features/chat/presentation/widgets/message_row/message_read_members_panel.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "../support/screenshot_tool.h"

#include <cstdio>
#include <functional>

using namespace velora;

namespace {

// Lays out sample rows in light, multi-select and dark columns, opens the read members sheet and
// the report form in windows of their own, and saves a picture of each. main needs the provider
// root in place before it builds rows, and a timer then gives the event loop time to show and
// paint before it grabs the windows, clears the root and quits. The fixed time below, in seconds,
// is the timestamp of the sample messages, so their times do not depend on when the program runs.
constexpr qint64 kNow = 1'700'000'000;

// Sets defaults first, then lets fill change them, and derives the sender last. That order
// matters: isSelf is known only after fill has run, and a sender or nickname set by fill is kept.
ChatMessage msg(const std::function<void(ChatMessageFields&)>& fill) {
    // Counts across all calls, so the sample messages get distinct ids s1, s2 and so on.
    static int next = 0;
    ChatMessageFields f;
    f.msgId = QStringLiteral("s%1").arg(++next);
    f.conversationID = QStringLiteral("c2c_bob");
    f.type = 1;
    f.status = 2;
    f.timestamp = kNow;
    fill(f);
    if (!f.senderID) f.senderID = f.isSelf ? QStringLiteral("alice") : QStringLiteral("bob");
    if (!f.senderNickname) f.senderNickname = f.isSelf ? QStringLiteral("Alice") : QStringLiteral("Bob");
    return ChatMessage(f);
}

// Paints its whole area in one colour, so the column shows the same background in the picture
// whatever the theme gives a plain widget.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QColor colour) : colour_(std::move(colour)) {}

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

private:
    QColor colour_;
};

// Returns a widget without a parent; the caller hands it to a layout, whose widget then owns it
// along with its rows.
QWidget* column(const QList<MessageBubble::Inputs>& rows, const QColor& backdrop, int width) {
    auto* box = new Backdrop(backdrop);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    for (const MessageBubble::Inputs& in : rows) layout->addWidget(new MessageBubble(in));
    // Takes up spare height at the bottom, so that rows in a column shorter than its neighbour are
    // not stretched.
    layout->addStretch();
    box->setFixedWidth(width);
    return box;
}

}  // namespace

int main(int argc, char** argv) {
    velora::test::usePrivateFolders();
    QApplication app(argc, argv);
    const std::optional<QString> outDir = velora::test::outputFolder(argc, argv);
    // Without an output folder there is nowhere to save, so the program ends before any window is
    // built.
    if (!outDir) return 2;
    AppTheme::applyToApplication(&app);
    // Declared ahead of the windows, so on return from main they are destroyed first and the
    // container outlives the rows that use it.
    ProviderContainer root;
    ProviderContainer::setRoot(&root);

    const QString group = QStringLiteral("group_g1");
    const QJsonObject filePayload{{QStringLiteral("type"), QStringLiteral("file")}};
    QuoteMessage quote;
    quote.senderNickname = QStringLiteral("Bob");
    quote.text = QStringLiteral("Shall we meet at the station tomorrow morning?");
    GroupTipsMessageData tips;
    tips.type = 1;
    tips.opMember.nickName = QStringLiteral("Carol");
    GroupTipsMemberInfo joined;
    joined.nickName = QStringLiteral("Dave");
    tips.memberList << joined;

    // One row for each look worth checking by eye. The own group message has a read count and no
    // peer flag, the voice rows differ in played state and in text still loading, and the failed
    // ones carry code 9523 for tips without a link and 20009 for tips with one. The last two rows
    // are a tips message without data and a type with no look of its own.
    const QList<MessageBubble::Inputs> light{
        {.message = msg([](auto& f) { f.isSelf = true; f.text = QStringLiteral("Hello Bob! https://example.com"); f.readCount = 0; f.isPeerRead = true; }),
         .showTime = true, .avatarOpensProfile = true},
        {.message = msg([](auto& f) { f.text = QStringLiteral("Hi Alice, a longer answer that wraps over more than one line of the bubble to show the 0.6 width limit."); })},
        {.message = msg([&](auto& f) { f.conversationID = group; f.text = QStringLiteral("Message in the group"); f.senderNickname = QStringLiteral("Carol"); })},
        {.message = msg([&](auto& f) { f.conversationID = group; f.isSelf = true; f.text = QStringLiteral("Own group message"); f.readCount = 3; })},
        {.message = msg([&](auto& f) { f.isSelf = true; f.text = QStringLiteral("See you there"); f.quoteMessage = quote; f.readCount = 0; f.isPeerRead = false; })},
        {.message = msg([](auto& f) { f.type = 4; f.audioDuration = 7; f.localCustomData = QStringLiteral("{\"isAudioPlayed\":false,\"voiceText\":\"Call me when you are free\"}"); }),
         .onVoiceTextCopy = [] {}},
        {.message = msg([](auto& f) { f.type = 4; f.isSelf = true; f.audioDuration = 3; f.localCustomData = QStringLiteral("{\"isAudioPlayed\":true,\"voiceText\":\"__voice_text_loading__\"}"); })},
        {.message = msg([](auto& f) { f.type = 3; f.isSelf = true; f.imageWidth = 240; f.imageHeight = 160; })},
        {.message = msg([](auto& f) { f.type = 6; f.fileName = QStringLiteral("report.pdf"); f.fileSize = 204800; })},
        {.message = msg([](auto& f) { f.type = 5; f.videoDuration = 12; })},
        {.message = msg([](auto& f) { f.type = 10; f.mergerMessage = MergerMessage{QStringLiteral("Chat history of Bob and Carol"), {QStringLiteral("Bob: hi"), QStringLiteral("Carol: hello")}}; })},
        {.message = msg([&](auto& f) { f.type = 2; f.customData = filePayload; f.fileName = QStringLiteral("notes.txt"); f.isSelf = true; f.status = 3; f.localCustomInt = 9523; })},
        {.message = msg([](auto& f) { f.isSelf = true; f.status = 3; f.localCustomInt = 20009; f.text = QStringLiteral("Are you there?"); })},
        {.message = msg([](auto& f) { f.isSelf = true; f.status = 5; f.revokerID = QStringLiteral("alice"); }), .ownUserId = QStringLiteral("alice"), .onReedit = [] {}},
        {.message = msg([&](auto& f) { f.type = 9; f.conversationID = group; f.groupTipsData = tips; })},
        {.message = msg([](auto& f) { f.type = 9; })},
        {.message = msg([](auto& f) { f.type = 12; })},
    };
    // One row from the peer and one own row, so that the selection circle appears on both sides,
    // chosen and not chosen.
    const QList<MessageBubble::Inputs> select{
        {.message = msg([](auto& f) { f.text = QStringLiteral("Selected in multi-select"); }), .multiSelect = true, .selected = true},
        {.message = msg([](auto& f) { f.isSelf = true; f.text = QStringLiteral("Not selected"); f.readCount = 0; }), .multiSelect = true},
    };
    QList<MessageBubble::Inputs> dark;
    // Taken by value because the loop changes each entry before storing it; the temporary list
    // lives until the loop ends.
    for (MessageBubble::Inputs in : QList<MessageBubble::Inputs>{
             {.message = msg([&](auto& f) { f.conversationID = group; f.text = QStringLiteral("On a dark background"); f.senderNickname = QStringLiteral("Carol"); }), .showTime = true},
             {.message = msg([&](auto& f) { f.conversationID = group; f.isSelf = true; f.text = QStringLiteral("Read by two"); f.readCount = 2; })},
             {.message = msg([](auto& f) { f.isSelf = true; f.text = QStringLiteral("Peer read"); f.isPeerRead = true; f.readCount = 0; })},
         }) {
        in.look.darkBackground = true;
        dark << in;
    }

    QWidget gallery;
    auto* sides = new QHBoxLayout(&gallery);
    sides->setContentsMargins(0, 0, 0, 0);
    sides->setSpacing(0);
    sides->addWidget(column(light, QColor(0xF5, 0xF5, 0xF5), 620));
    auto* right = new QVBoxLayout;
    right->addWidget(column(select, QColor(0xF5, 0xF5, 0xF5), 520));
    right->addWidget(column(dark, QColor(0x2B, 0x2F, 0x3A), 520));
    right->addStretch();
    sides->addLayout(right);
    // 620 for the light column plus 520 for the right-hand ones makes 1140. The height comes from
    // the size hint, so the picture holds the full columns.
    gallery.resize(1140, gallery.sizeHint().height());
    gallery.show();

    QWidget window;
    window.resize(480, 800);
    // Something visible behind the sheet, so that the picture shows how the sheet lies over the
    // chat.
    auto* chatBehind = new QLabel(QStringLiteral("  the chat behind the sheet"), &window);
    chatBehind->setGeometry(0, 0, 480, 800);
    window.move(1150, 0);
    window.show();
    QList<ReadMemberInfo> read;
    // Twenty members give the sheet a long list. Member 1 also has a remark and member 2 a card
    // name, so the picture shows which name is preferred over the nickname.
    for (int i = 0; i < 20; ++i) {
        ReadMemberInfo m;
        m.userID = QStringLiteral("u%1").arg(i);
        m.nickName = QStringLiteral("Member %1").arg(i);
        if (i == 1) m.friendRemark = QStringLiteral("Remarked friend");
        if (i == 2) m.nameCard = QStringLiteral("Card name");
        read << m;
    }
    // The loader hands back the list it was given together with false, so a load set off by the
    // sheet adds no members. The unread list is left empty on purpose to show that state.
    MessageReadMembersPanel::show(&window, {.hasMoreRead = true,
                                            .msgId = QStringLiteral("m1"),
                                            .loadMoreRead = [](QList<ReadMemberInfo> l) -> QCoro::Task<LoadMoreResult> {
                                                co_return LoadMoreResult{l, false};
                                            },
                                            .readMembers = read,
                                            .unreadMembers = {}});

    QWidget reportWindow;
    reportWindow.resize(640, 640);
    reportWindow.move(0, 0);
    reportWindow.show();
    // The task is held in a local until main returns, so it lasts through the event loop in which
    // the picture is taken.
    auto reportShown = DesktopComplaintDialog::show(&reportWindow);
    if (auto* report = DesktopComplaintDialog::openDialog(&reportWindow)) {
        // Choosing a reason and filling in the text shows the form ready to submit instead of in
        // its empty state.
        report->chooseReason(DesktopComplaintDialog::Reason::spam);
        report->description()->setPlainText(QStringLiteral("Keeps sending links to a shop"));
    }

    // Real time, not a virtual clock: 700 ms in the running event loop lets the windows show and
    // paint before they are grabbed.
    QTimer::singleShot(700, &app, [&] {
        // grab renders the widget itself rather than copying the screen, so it does not matter
        // that this window and the gallery overlap.
        reportWindow.grab().save(QDir(*outDir).filePath(QStringLiteral("complaint_dialog.png")));
        const QString rows = QDir(*outDir).filePath(QStringLiteral("message_rows.png"));
        const QString sheet = QDir(*outDir).filePath(QStringLiteral("read_members_sheet.png"));
        const bool ok = gallery.grab().save(rows) && window.grab().save(sheet);
        std::printf("%s %s %s\n", ok ? "saved" : "FAILED", qPrintable(rows), qPrintable(sheet));
        // Cleared while the container still exists, so that the global pointer is not left
        // dangling once main's locals are destroyed.
        ProviderContainer::setRoot(nullptr);
        app.quit();
    });
    return app.exec();
}
