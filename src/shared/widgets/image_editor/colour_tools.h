#pragma once

#include "platform/async/liveness.h"
#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/image_adjust.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUndoStack>

#include <QCoroTask>

class QButtonGroup;
class QLabel;
class QSlider;
class QWidget;

namespace velora {

// The tools that change the picture's colours: tune ("调节", nine sliders
// with their own history), filter ("滤镜", "无滤镜" and the presets, each
// with a small preview) and blur ("模糊", one strength). While one is open
// every change is shown at once on a copy of the picture the size of the
// canvas; "完成" hands the edits to the editor, which makes the full-size
// picture.
class ColourTool : public QObject {
    Q_OBJECT
public:
    enum class Kind { tune, filter, blur };

    ColourTool(Kind kind, EditorCanvas* canvas, QObject* parent = nullptr);
    ~ColourTool() override;

    Kind kind() const { return kind_; }
    QWidget* topBar() const { return topBar_; }
    QWidget* panel() const { return panel_; }

    // Starts from `edits`. `preview` is the edited picture (turned and cut,
    // before any colour work) at about the canvas's size, `scale` times the
    // size it has at full resolution; `sourceLongSide` sizes the blur.
    void start(const ColourEdits& edits, const QImage& preview, qreal scale, int sourceLongSide);
    // Ends the preview; the canvas shows its own picture again.
    void stop();

    const ColourEdits& edits() const { return edits_; }
    QUndoStack& undoStack() { return undo_; }

    TuneSlider selectedSlider() const { return selected_; }
    void selectSlider(TuneSlider slider);
    // One step of the tune history (steps of one drag of a slider merge).
    void setTuneValue(TuneSlider slider, int value);
    // 0: "无滤镜", else the preset's place + 1.
    void setFilter(int filter);
    void setBlur(int strength);

    // The filter previews of this opening (none until they are made).
    const QList<QImage>& filterPreviews() const { return filterPreviews_; }
    // The picture last shown on the canvas.
    const QImage& lastPreview() const { return lastPreview_; }

Q_SIGNALS:
    void closeRequested();
    void finished(const ColourEdits& edits);
    void filterPreviewsReady();

private:
    void buildTune(QWidget* panel);
    void buildFilter(QWidget* panel);
    void buildBlur(QWidget* panel);
    void showTune(const TuneValues& values);
    void syncControls();
    void refreshPreview();
    QCoro::Task<> makeFilterPreviews();

    Kind kind_;
    EditorCanvas* canvas_;
    QPointer<QWidget> topBar_;
    QPointer<QWidget> panel_;
    QButtonGroup* choices_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* value_ = nullptr;

    QUndoStack undo_;
    ColourEdits edits_;
    QImage preview_;
    QImage lastPreview_;
    qreal scale_ = 1;
    int sourceLongSide_ = 0;
    TuneSlider selected_ = TuneSlider::brightness;
    int dragSerial_ = 0;
    bool syncing_ = false;
    bool open_ = false;
    QList<QImage> filterPreviews_;
    Generation previewRuns_;
};

// The most a filter preview measures.
inline constexpr int kFilterPreviewSide = 100;

}  // namespace velora
