#pragma once

#include "shared/utils/outcome.h"
#include "shared/widgets/image_editor/image_editor.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace velora {


// The image-editor window's application: the editor over one local picture,
// or "图片不存在" when there is no such file. "完成" writes the JPEG into the
// private temporary folder and sends its path to the main window with
// "imageEditorResult", naming its own window; Escape, the window's close
// button and the editor's own close send the message without a path. Either
// way the window then ends, with the editor and its pictures.
class ImageEditorApp : public QWidget {
    Q_OBJECT
public:
    explicit ImageEditorApp(QString imagePath, QWidget* parent = nullptr);
    ~ImageEditorApp() override;

    const QString& imagePath() const { return imagePath_; }
    // The editor, or nullptr while the missing-picture screen shows.
    ImageEditor* editor() const { return editor_.data(); }

    // Writes the editor's output to a new file and sends its path. A failed
    // write sends nothing and keeps the window open.
    Outcome onEditingComplete(const QByteArray& bytes);
    // Tells the main window the result (none: nothing was saved) once, then
    // ends the window.
    QCoro::Task<> closeWithResult(std::optional<QString> path);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showMissingPicture();
    void attachToEngine();

    QString imagePath_;
    QPointer<ImageEditor> editor_;
    QPointer<QWidget> missing_;
    bool attached_ = false;
    bool closing_ = false;
};

}  // namespace velora
