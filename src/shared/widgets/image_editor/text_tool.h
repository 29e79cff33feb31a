#pragma once

#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/paint_layer.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <optional>

class QAbstractButton;
class QButtonGroup;
class QGraphicsScene;
class QGraphicsTextItem;
class QSlider;
class QWidget;

namespace velora {

class TextEditItem;

// The text tool ("文字"): a top bar ("返回", "完成") and a panel of
// alignment, size, background and colour, and the text typed in place on the
// canvas. It writes a new text or rewrites one that is there; "完成" hands
// the layers before and after to the editor as one step.
class TextTool : public QObject, public CanvasTool {
    Q_OBJECT
public:
    explicit TextTool(EditorCanvas* canvas, QObject* parent = nullptr);
    ~TextTool() override;

    QWidget* topBar() const { return topBar_; }
    QWidget* panel() const { return panel_; }

    // A new text centred on `centre` (scene coordinates), or the text layer
    // `editing` rewritten where it stands.
    void startNew(QPointF centre);
    void startEditing(const PaintLayer& editing);
    // Hands the canvas back as it was.
    void stop();
    bool isActive() const { return active_; }

    // What is typed and how it looks.
    TextContent content() const;
    void setContent(const TextContent& content);
    // The item the text is typed into (while the tool is open).
    QGraphicsTextItem* editItem() const;

    void pressed(QPointF point) override;
    void moved(QPointF point) override { Q_UNUSED(point) }
    void released(QPointF point) override { Q_UNUSED(point) }

Q_SIGNALS:
    // "返回": the editor decides what closing means.
    void closeRequested();
    void finished(const QList<PaintLayer>& before, const QList<PaintLayer>& after);

private:
    void buildTopBar();
    void buildPanel();
    void begin(const TextContent& content, const QTransform& placement);
    void finish();
    void syncControls();
    // A new text stays centred where it was started while it grows.
    void recentre();

    EditorCanvas* canvas_;
    QPointer<QWidget> topBar_;
    QPointer<QWidget> panel_;
    QWidget* morePanel_ = nullptr;
    QAbstractButton* alignButton_ = nullptr;
    QAbstractButton* backgroundButton_ = nullptr;
    QButtonGroup* swatches_ = nullptr;
    QSlider* sizeSlider_ = nullptr;
    TextEditItem* item_ = nullptr;
    // The item belongs to the scene, which may go first.
    QPointer<QGraphicsScene> scene_;
    TextContent style_;
    QList<PaintLayer> startLayers_;
    std::optional<quint64> editingId_;
    QPointF centre_;
    bool active_ = false;
    bool syncing_ = false;
};

}  // namespace velora
