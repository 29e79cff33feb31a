#pragma once

#include "platform/async/liveness.h"
#include "shared/utils/outcome.h"
#include "shared/widgets/image_editor/image_edits.h"
#include "shared/widgets/image_editor/paint_layer.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUndoStack>
#include <QMetaType>
#include <QWidget>

#include <QCoroTask>

#include <array>
#include <functional>
#include <utility>

class QLabel;
class QStackedWidget;

namespace velora {

class ColourTool;
class CropTool;
class EditorCanvas;
class LayerSelection;
class PaintTool;
class TextTool;

// Where the editor is: its main page or one tool's sub-editor.
enum class EditorMode { main, paint, text, crop, tune, filter, blur };
inline constexpr int kEditorModeCount = 7;

// Edits one local picture: a canvas with zoom and pan, the main tool bar and
// the tools' sub-editors, an undo history of 1000 steps, and on "完成" the
// picture with its edits and layers as a JPEG (white background, within
// 2000 × 2000, quality 90, 4:4:4), made off the UI thread.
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
    TextTool* textTool() const { return text_; }
    LayerSelection* selection() const { return selection_; }
    CropTool* cropTool() const { return crop_; }
    // The tune, filter or blur tool.
    ColourTool* colourTool(EditorMode mode) const;
    QUndoStack& undoStack() { return undo_; }
    QList<PaintLayer> layers() const;
    const ImageEdits& edits() const { return edits_; }
    // The picture as read from the file, before any edit.
    const QImage& sourceImage() const { return source_; }
    // Whether leaving would lose something (the history is not at its start).
    bool hasChanges() const { return !undo_.isClean(); }
    bool isBusy() const { return busy_; }
    bool isCloseWarningShown() const;

    // One step on the main history: the layers become `after`.
    void commitLayers(const QList<PaintLayer>& after, const QString& text);

    // Opens a tool's sub-editor from the main page.
    void openTool(EditorMode mode);
    void openPaintTool() { openTool(EditorMode::paint); }
    // The selection's "编辑": the text tool over a text layer, the paint tool
    // for anything else.
    void editLayer(const PaintLayer& layer);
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
    void pushState(const EditorState& before, const EditorState& after, const QString& text);
    // Shows a place of the history; the colour work, when not at hand, is
    // done on a worker first.
    void showState(const EditorState& state);
    void present(const EditorState& state, const QImage& processed);
    QCoro::Task<> renderState(EditorState state, Generation::Ticket ticket);
    QCoro::Task<> applyColour(ColourEdits colour);
    const QImage* processedFor(const ColourEdits& colour);
    void keepProcessed(const ColourEdits& colour, const QImage& image);
    // The canvas back at the current state after a tool drew its own.
    void restoreCanvas();
    void finishColourTool(ColourTool* tool, const ColourEdits& colour);
    QWidget* buildMainTopBar();
    QWidget* buildMainToolBar();
    QWidget* buildOverlay(const QString& name);
    void showMainPage();
    void showBars(EditorMode mode);
    void setBusy(bool busy);

    QString imagePath_;
    CompletionHandler onComplete_;
    QUndoStack undo_;
    QStackedWidget* pages_ = nullptr;
    QStackedWidget* topBars_ = nullptr;
    QStackedWidget* bottomBars_ = nullptr;
    EditorCanvas* canvas_ = nullptr;
    PaintTool* paint_ = nullptr;
    TextTool* text_ = nullptr;
    LayerSelection* selection_ = nullptr;
    CropTool* crop_ = nullptr;
    std::array<ColourTool*, 3> colourTools_{};
    std::array<int, kEditorModeCount> pageOf_{};
    QImage source_;
    ImageEdits edits_;
    // The colour work last shown on the canvas.
    ImageEdits shownEdits_;
    bool canvasStale_ = false;
    // Full-size results of the colour work, newest first (undoing a colour
    // step needs no new work).
    QList<std::pair<ColourEdits, QImage>> processed_;
    QList<PaintLayer> toolStartLayers_;
    Generation rendering_;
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
