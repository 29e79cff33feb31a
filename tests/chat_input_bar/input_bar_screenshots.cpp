// The input bar for a real display: empty, with text, an inline image and
// emoji, with the emoji picker open, and in a group chat (no call buttons).
#include "features/chat/presentation/widgets/input_bar/chat_input_editor.h"
#include "features/chat/presentation/widgets/input_bar/desktop_chat_input_bar.h"
#include "screenshot_tool.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace velora;

namespace {
// The window owns the bar through the parent argument and the layout, so deleting the returned
// window also frees what out points to. The stretch takes the spare height and holds the bar at
// the bottom of the 560-pixel window.
QWidget* page(bool group, DesktopChatInputBar** out) {
    auto* window = new QWidget;
    window->resize(760, 560);
    window->setStyleSheet(QStringLiteral("background: #F5F5F5;"));
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(20, 20, 20, 20);
    column->addStretch(1);
    DesktopChatInputBarParams params;
    params.isGroup = group;
    params.enableAtMention = group;
    *out = new DesktopChatInputBar(std::move(params), window);
    column->addWidget(*out);
    window->show();
    return window;
}

void shoot(QWidget* window, const QString& dir, const QString& name) {
    // One pass is not enough to rely on: handling a layout or paint event can post further events,
    // so several rounds run before the grab.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    window->grab().save(QDir(dir).filePath(name));
}
}  // namespace

int main(int argc, char** argv) {
    test::usePrivateFolders();
    QApplication app(argc, argv);
    const auto out = test::outputFolder(argc, argv);
    if (!out) return 1;

    QImage picture(480, 320, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 480, 320);
    gradient.setColorAt(0, QColor(0x4F, 0xC3, 0xF7));
    gradient.setColorAt(1, QColor(0x7E, 0x57, 0xC2));
    painter.fillRect(picture.rect(), gradient);
    // Ends the painting before the image is saved, while the painter still refers to it.
    painter.end();
    const QString imagePath = QDir(*out).filePath(QStringLiteral("sample.png"));
    picture.save(imagePath);

    DesktopChatInputBar* bar = nullptr;
    QWidget* window = page(false, &bar);
    shoot(window, *out, QStringLiteral("input_bar_empty.png"));

    bar->setText(QStringLiteral("今天的照片 😀👍\n"));
    bar->insertImage(imagePath);
    // This path leads to no picture, so the shot also shows how the bar draws an image it can't
    // load.
    bar->insertImage(QStringLiteral("/nonexistent/broken.png"));
    bar->editor()->moveCursor(QTextCursor::Start);
    shoot(window, *out, QStringLiteral("input_bar_content.png"));

    bar->showEmojiPicker();
    shoot(window, *out, QStringLiteral("input_bar_emoji_picker.png"));
    bar->closeEmojiPicker();
    // The bar goes with its window, so the bar pointer must not be used again until the next
    // page() call sets it.
    delete window;

    window = page(true, &bar);
    bar->setText(QStringLiteral("@Anna 明天开会"));
    shoot(window, *out, QStringLiteral("input_bar_group.png"));
    delete window;
    return 0;
}
