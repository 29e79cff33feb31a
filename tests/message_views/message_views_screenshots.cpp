// A screenshot of text bubbles on a real display: a peer's bubble with the
// search keyword marked and part of its text selected, an own bubble with a
// mention and a link, and the peer bubble's seven-entry menu open over it.
//   xvfb-run -s "-screen 0 1280x800x24" message_views_screenshots <out-dir>
#include "core/theme/app_theme.h"
#include "domain/chat/chat_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/text_message.h"
#include "features/chat/presentation/widgets/shared_widgets/message_action_menu.h"
#include "screenshot_tool.h"
#include "shared/widgets/shell_assets.h"
#include "shared/widgets/text_view/document_text_view.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

using namespace velora;

namespace {
// Without `at` the message has no mention list at all, which is different from an empty one.
ChatMessage textMessage(const QString& id, const QString& text, std::optional<QStringList> at = {}) {
    ChatMessageFields f;
    f.msgId = id;
    f.type = 1;
    f.text = text;
    f.atUserList = at;
    return ChatMessage(f);
}

// A bubble background around its content.
class Bubble : public QWidget {
public:
    // Taking the content as a child makes the bubble its owner and keeps its text painted above
    // the background.
    Bubble(QWidget* content, QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
        content->setParent(this);
        content_ = content;
    }
    // The width is given and the height follows from the wrapped text. A width of 340 leaves 316
    // for the content, with 12 free on each side and 10 above and below.
    void place(int x, int y, int width) {
        const int h = content_->heightForWidth(width - 24);
        setGeometry(x, y, width, h + 20);
        content_->setGeometry(12, 10, width - 24, h);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawRoundedRect(rect(), 8, 8);
    }

private:
    QColor colour_;
    QWidget* content_;
};
}  // namespace

int main(int argc, char** argv) {
    test::usePrivateFolders();
    QApplication app(argc, argv);
    const std::optional<QString> folder = test::outputFolder(argc, argv);
    // Without an output folder the program ends with code 2 before any window is built.
    if (!folder) return 2;
    AppTheme::applyToApplication(&app);
    initShellAssets();

    QWidget window;
    window.resize(760, 520);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xFFF5F5F5u));
    window.setPalette(palette);
    window.setAutoFillBackground(true);

    auto* peerText = new TextMessage({.message = textMessage("p1", QStringLiteral("明天的发布会资料已经整理好了，发布会开始前请再核对一遍议程和名单。")),
                                      .searchKeyword = QStringLiteral("发布会"),
                                      .selectableText = true});
    // No parent yet, because the menu wraps this bubble below.
    auto* peer = new Bubble(peerText, QColor(0xFFE9E9EBu), nullptr);
    QList<MessageActionMenuItem> items;
    const QStringList labels{QStringLiteral("复制"), QStringLiteral("转发"), QStringLiteral("引用"), QStringLiteral("多选"),
                             QStringLiteral("收藏"), QStringLiteral("撤回"), QStringLiteral("删除")};
    // Paired with `labels` by index in the loop below, so both lists need the same length; a
    // shorter one here would be read past its end.
    const QStringList icons{QStringLiteral("assets/images/profile/copy.png"), QStringLiteral("assets/icons/ui/chevron_right.svg"),
                            QStringLiteral("assets/icons/ui/qr_code.svg"), QStringLiteral("assets/icons/ui/person.svg"),
                            QStringLiteral("assets/icons/ui/settings.svg"), QStringLiteral("assets/icons/ui/minus.svg"),
                            QStringLiteral("assets/icons/ui/close.svg")};
    for (int i = 0; i < labels.size(); ++i) items.append({labels[i], icons[i], QIcon(), [] {}});
    auto* menu = new MessageActionMenu(items, [] {}, peer, false, true, &window);
    // Must come before the menu's geometry, which copies the size worked out here. The 340 wide
    // bubble then spans x 32 to 372 in the window, just left of the own bubble at 380.
    peer->place(0, 0, 340);
    menu->setGeometry(32, 150, peer->width(), peer->height());

    auto* ownText = new TextMessage({.message = textMessage("o1", QStringLiteral("@林晓 议程在 example.com/agenda 上，请查收"),
                                                            QStringList{QStringLiteral("u1")}),
                                     .isSelf = true,
                                     .selectableText = true});
    auto* own = new Bubble(ownText, QColor(0xFF1677FFu), &window);
    own->place(380, 40, 340);

    window.show();
    // The delay lets the window be shown and laid out first. Capturing by reference works because
    // the locals of main live until exec() returns.
    QTimer::singleShot(300, [&] {
        // Covers the second keyword hit at 15 to 17 and one character on either side. It is made
        // before the press, since the menu takes its snapshot on opening.
        peerText->textView()->select(14, 19);
        // The secondary press of a user on the peer bubble.
        const QPoint local(40, 12);
        QMouseEvent press(QEvent::MouseButtonPress, local, peerText->textView()->mapToGlobal(local), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        // sendEvent delivers before it returns, so the event can live on the stack.
        QApplication::sendEvent(peerText->textView(), &press);
        // Starts inside the link, which covers 8 to 25, and ends just before the comma at 28.
        ownText->textView()->select(10, 28);
    });
    // Leaves 600 ms after the press for the menu to open and be painted.
    QTimer::singleShot(900, [&] {
        // grab() draws the window with its children, and the menu's overlay is one of them.
        window.grab().save(*folder + QStringLiteral("/text_bubble_menu.png"));
        QApplication::quit();
    });
    return app.exec();
}
