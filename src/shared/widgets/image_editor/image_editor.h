#pragma once

#include "shared/utils/outcome.h"
#include "shared/widgets/image_editor/paint_layer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUndoStack>
#include <QMetaType>
#include <QWidget>

#include <QCoroTask>

#include <functional>

class QLabel;
class QStackedWidget;

namespace velora {

class EditorCanvas;
class PaintTool;

// Where the editor is: its main page or one tool's sub-editor.
enum class EditorMode { main, paint };

// Edits one local picture: a canvas with zoom and pan, the main tool bar and
// the tools' sub-editors, an undo history of 1000 steps, and on "完成" the
// picture with its layers as a JPEG (white background, within 2000 × 2000,
// quality 90, 4:4:4), made off the UI thread.
class ImageEditor : public QWidget {
    Q_OBJECT
public:
    // What "完成" does with the bytes; a failure keeps the editor open.
    using CompletionHandler = std::function<Outcome(const QByteArray&)>;

    explicit ImageEditor(QString imagePath, QWidget* parent = nullptr);
    ~ImageEditor() override;

    void setCompletionHandler(CompletionHandler handler) { onComplete_ = std::move(handler); }

    bool isLoaded() const { return loaded_; }
    EditorMode mode() const { return mode_; }
    EditorCanvas* canvas() const { return canvas_; }
    PaintTool* paintTool() const { return paint_; }
    QUndoStack& undoStack() { return undo_; }
    QList<PaintLayer> layers() const;
    // Whether leaving would lose something (the history is not at its start).
    bool hasChanges() const { return !undo_.isClean(); }
    bool isBusy() const { return busy_; }
    bool isCloseWarningShown() const;

    // One step on the main history: the layers become `after`.
    void commitLayers(const QList<PaintLayer>& after, const QString& text);

    void openPaintTool();
    // Leaves the open sub-editor without keeping its changes.
    void closeSubEditor();
    // The main page's "取消": warns first when there are changes.
    void requestClose();
    // The warning's "确定" and "取消".
    void confirmClose();
    void dismissCloseWarning();
    // "完成": makes the output and hands it to the completion handler.
    QCoro::Task<> complete();

Q_SIGNALS:
    void loaded();
    void loadFailed();
    // The close button of a page: in the main page after the warning, in a
    // sub-editor at once (its owner decides what closing means there).
    void closeRequested(EditorMode mode);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> load();
    QWidget* buildMainTopBar();
    QWidget* buildMainToolBar();
    QWidget* buildOverlay(const QString& name);
    void showMainPage();
    void setBusy(bool busy);

    QString imagePath_;
    CompletionHandler onComplete_;
    QUndoStack undo_;
    QStackedWidget* pages_ = nullptr;
    QStackedWidget* topBars_ = nullptr;
    QStackedWidget* bottomBars_ = nullptr;
    EditorCanvas* canvas_ = nullptr;
    PaintTool* paint_ = nullptr;
    QWidget* busyOverlay_ = nullptr;
    QWidget* closeWarning_ = nullptr;
    EditorMode mode_ = EditorMode::main;
    bool loaded_ = false;
    bool busy_ = false;
};

// The editor's dark look: a palette derived from the seed colour #1565C0.
QPalette imageEditorPalette();

}  // namespace velora

Q_DECLARE_METATYPE(velora::EditorMode)
