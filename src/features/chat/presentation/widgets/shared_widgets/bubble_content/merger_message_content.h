#pragma once

#include "domain/chat/chat_message.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace velora {

class ElidedLineLabel;

// The card of a merged-forward message: the record's title ("聊天记录" when it
// has none), its first three abstract lines and the number of messages. A
// click anywhere runs the tap action. A message without its record shows
// the fallback line instead.
class MergerMessageContent : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 280;
    static constexpr int kShownAbstracts = 3;

    MergerMessageContent(ChatMessage message, std::function<void()> onTap, QWidget* parent = nullptr);

    bool showsCard() const { return title_ != nullptr; }
    QString title() const;
    QStringList abstractLines() const;
    QString countText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildAbstractList(const QStringList& abstracts);

    std::function<void()> onTap_;
    ElidedLineLabel* title_ = nullptr;
    QList<ElidedLineLabel*> abstracts_;
    ElidedLineLabel* count_ = nullptr;
    QVBoxLayout* column_ = nullptr;
};

}  // namespace velora
