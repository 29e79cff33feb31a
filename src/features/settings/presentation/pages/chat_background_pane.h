#pragma once

#include "features/settings/presentation/pages/settings_pane_parts.h"
#include "shared/preferences/chat_background_provider.h"

#include <QCoroTask>

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;

namespace velora {

class ProviderContainer;

// Asks the user for one image file; an empty text when they cancel.
using ImageFilePicker = std::function<QCoro::Task<QString>(QWidget* context)>;
// The system file picker, opened with open() and awaited.
QCoro::Task<QString> pickImageFile(QWidget* context);

// "聊天背景": six cards (plain, the four pictures, the user's own image). A
// card sets that background; "自定义" asks for an image on every tap.
class ChatBackgroundPane : public QWidget {
    Q_OBJECT
public:
    explicit ChatBackgroundPane(ProviderContainer* container, QWidget* parent = nullptr);

    // Tests answer the picker themselves.
    void setFilePicker(ImageFilePicker picker) { picker_ = std::move(picker); }
    // The card of a kind (a button) and its caption.
    QWidget* card(ChatBackgroundType type) const;
    QLabel* caption(ChatBackgroundType type) const;

private:
    void redraw();
    QCoro::Task<> pickCustom();
    ChatBackgroundNotifier* notifier() const;

    QPointer<ProviderContainer> container_;
    ImageFilePicker picker_ = pickImageFile;
    QList<QWidget*> cards_;
    QList<QLabel*> captions_;
    ScaledLabels labels_;
};

}  // namespace velora
