#include "app/windows/image_editor_app.h"

#include "app/windows/window_keys.h"
#include "platform/logging/log_util.h"
#include "platform/memory/freed_memory.h"
#include "platform/windows/engine.h"
#include "platform/windows/method_call.h"
#include "platform/windows/multi_window.h"
#include "platform/windows/window_controller.h"
#include "shared/services/desktop_window_manager.h"
#include "shared/utils/temp_dir.h"
#include "shared/widgets/image_editor/image_editor.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

namespace velora {

ImageEditorApp::ImageEditorApp(QString imagePath, QWidget* parent) : QWidget(parent), imagePath_(std::move(imagePath)) {
    setObjectName(QStringLiteral("ImageEditorApp"));
    Log::i(QStringLiteral("ImageEditorApp: start with ") + imagePath_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (imagePath_.isEmpty() || !QFileInfo(imagePath_).isFile()) {
        showMissingPicture();
    } else {
        editor_ = new ImageEditor(imagePath_, this);
        editor_->setCompletionHandler([this](const QByteArray& bytes) { return onEditingComplete(bytes); });
        connect(editor_, &ImageEditor::closeRequested, this, [this](EditorMode mode) {
            if (mode == EditorMode::main)
                closeWithResult(std::nullopt);
            else if (editor_)
                editor_->closeSubEditor();
        });
        // A file that is there but is no picture shows like a missing one.
        connect(editor_, &ImageEditor::loadFailed, this, &ImageEditorApp::showMissingPicture);
        layout->addWidget(editor_);
    }
    new EscapeKeyHandler(this, [this]() { closeWithResult(std::nullopt); });
    attachToEngine();
}

// The editor's pictures below the largest (the 2000 × 1500 output's 12 MB,
// the previews, the layers) come from the heap once the allocator's
// thresholds rose past them: they go back to the system with the window.
ImageEditorApp::~ImageEditorApp() { returnFreedMemory(kWorthReturningBytes); }

void ImageEditorApp::showMissingPicture() {
    if (missing_) return;
    if (editor_) editor_->hide();
    auto* label = new QLabel(QStringLiteral("图片不存在"), this);
    label->setObjectName(QStringLiteral("imageMissing"));
    label->setAlignment(Qt::AlignCenter);
    QFont f = label->font();
    f.setFamilies({QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC")});
    f.setPixelSize(14);
    label->setFont(f);
    missing_ = label;
    layout()->addWidget(label);
}

void ImageEditorApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    attachToEngine();
}

bool ImageEditorApp::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) attachToEngine();
    return QWidget::event(event);
}

void ImageEditorApp::attachToEngine() {
    if (attached_) return;
    Engine* engine = Engine::forWidget(this);
    if (!engine) return;
    attached_ = true;
    engine->setTitle(QStringLiteral("图片编辑"));
    connect(engine, &Engine::closeRequested, this, [this]() { closeWithResult(std::nullopt); });
}

Outcome ImageEditorApp::onEditingComplete(const QByteArray& bytes) {
    // A new file with an unpredictable name in the private folder: two edits
    // never share one, and nobody else can place a file there first.
    std::unique_ptr<QFile> file = TempDir::createFile(QStringLiteral("vr_edit"), QStringLiteral(".jpg"));
    if (!file) {
        Log::e(QStringLiteral("ImageEditorApp: no file for the edited picture"));
        return Outcome::failure(QStringLiteral("no temporary file"));
    }
    const QString path = file->fileName();
    const bool written = file->write(bytes) == bytes.size() && file->flush();
    file->close();
    if (!written) {
        QFile::remove(path);
        Log::e(QStringLiteral("ImageEditorApp: writing the edited picture failed"));
        return Outcome::failure(QStringLiteral("write failed"));
    }
    Log::i(QStringLiteral("ImageEditorApp: edited saved to ") + path);
    closeWithResult(path);
    return Outcome::success();
}

QCoro::Task<> ImageEditorApp::closeWithResult(std::optional<QString> path) {
    // One answer per window: a second close while the first is on its way does nothing.
    if (closing_) co_return;
    closing_ = true;
    const QPointer<Engine> engine(Engine::forWidget(this));
    if (const auto mainId = DesktopWindowManager::instance().mainWindowId()) {
        QJsonObject result;
        result.insert(QStringLiteral("editedPath"), path ? QJsonValue(*path) : QJsonValue(QJsonValue::Null));
        // Names the editor, so that the result reaches the chat that opened it.
        if (engine) result.insert(QStringLiteral("windowId"), engine->id());
        auto sending = WindowController(*mainId).invokeMethod(QStringLiteral("imageEditorResult"), result);
        const MethodReply reply = co_await sending;
        if (!reply.ok()) Log::w(QStringLiteral("ImageEditorApp: send result failed: ") + reply.describe());
    }
    if (!engine) co_return;
    // Every edit has a window of its own: this one ends with its pictures.
    auto ending = MultiWindow::instance().destroyWindow(engine->id());
    co_await ending;
}

}  // namespace velora
