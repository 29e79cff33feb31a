/*
 * Applies the current font scale to the widgets below: the font-size notifier calls apply() on a
 * change, apply() sets the wrapper's font for the child to inherit, and scaleChanged goes out
 * last, after the child has been polished again.
 */
#include "app/root/font_scale_wrapper.h"

#include "shared/preferences/font_size_provider.h"
#include "platform/state/provider_container.h"

#include <QApplication>
#include <QStyle>
#include <QVBoxLayout>

namespace velora {

FontScaleWrapper::FontScaleWrapper(ProviderContainer& container, QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("fontScaleWrapper"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child_) layout->addWidget(child_);
    FontSizeNotifier* notifier =
        container.watch(fontSizeProvider, this, [this](FontSizeNotifier* n) { apply(n->state()); });
    apply(notifier->state());
}

void FontScaleWrapper::apply(double scale) {
    // Written as a negation so that NaN, like zero and negatives, falls back to 1.0.
    if (!(scale > 0)) scale = 1.0;
    const bool changed = scale != scale_;
    scale_ = scale;
    // Starts from the application font, not this widget's own, so scales do not compound: at 10
    // pt, 1.2 and then 1.5 give 12 and 15, not 18.
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * scale);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * scale));
    setFont(font);
    if (!changed) return;
    if (child_) {
        child_->style()->unpolish(child_);
        child_->style()->polish(child_);
        child_->update();
    }
    Q_EMIT scaleChanged(scale_);
}

double FontScaleWrapper::scaleOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* wrapper = qobject_cast<const FontScaleWrapper*>(w)) return wrapper->scale();
    }
    return 1.0;
}

}  // namespace velora
