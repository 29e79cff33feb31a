#pragma once

#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/paint_layer.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUndoStack>

#include <array>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QSlider;
class QSpinBox;
class QWidget;

namespace velora {

// The paint tool ("涂鸦"): a top bar (cancel, undo, redo, done) and a panel of
// modes and settings that the editor shows in place of its own, and the
// drawing on the canvas while it is open. Its undo history is its own; "done"
// hands the change to the editor as one step.
class PaintTool : public QObject, public CanvasTool {
    Q_OBJECT
public:
    explicit PaintTool(EditorCanvas* canvas, QObject* parent = nullptr);
    ~PaintTool() override;

    QWidget* topBar() const { return topBar_; }
    QWidget* panel() const { return panel_; }

    // Starts over the canvas's current layers; stop() hands the canvas back.
    void start();
    void stop();
    const QList<PaintLayer>& startLayers() const { return startLayers_; }

    PaintMode mode() const { return mode_; }
    void setMode(PaintMode mode);
    const PaintSettings& settings() const { return settings_; }
    void setSettings(const PaintSettings& settings);
    QUndoStack& undoStack() { return undo_; }
    // The colour kept in custom slot 0..2, if any.
    std::optional<QColor> customColor(int slot) const { return custom_[size_t(slot)]; }
    void pickCustomSlot(int slot);

    void pressed(QPointF point) override;
    void moved(QPointF point) override;
    void released(QPointF point) override;
    void doubleClicked(QPointF point) override;
    bool leftButtonPans() const override { return mode_ == PaintMode::moveAndZoom; }

Q_SIGNALS:
    // The close button ("取消"): the editor decides what closing means.
    void closeRequested();
    // "完成" with the layers before and after this session.
    void finished(const QList<PaintLayer>& before, const QList<PaintLayer>& after);

private:
    void buildTopBar();
    void buildPanel();
    void syncControls();
    void pushLayers(const QList<PaintLayer>& after, const QString& text);
    void finishPolygon();
    void showPreview();

    EditorCanvas* canvas_;
    QPointer<QWidget> topBar_;
    QPointer<QWidget> panel_;
    QWidget* settingsPanel_ = nullptr;
    QWidget* arrowRow_ = nullptr;
    QButtonGroup* modeButtons_ = nullptr;
    QButtonGroup* arrowButtons_ = nullptr;
    QSlider* widthSlider_ = nullptr;
    QSpinBox* strokeWidth_ = nullptr;
    QCheckBox* fill_ = nullptr;
    QSlider* opacity_ = nullptr;
    QHash<QRgb, QAbstractButton*> swatches_;
    std::array<QAbstractButton*, 3> customButtons_{};
    std::array<std::optional<QColor>, 3> custom_{};

    QUndoStack undo_;
    QList<PaintLayer> startLayers_;
    PaintMode mode_ = PaintMode::freeStyle;
    PaintSettings settings_;
    QList<QPointF> points_;
    bool syncing_ = false;
};

}  // namespace velora
