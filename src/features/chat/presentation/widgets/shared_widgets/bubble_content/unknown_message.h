#pragma once

#include <QWidget>

namespace velora {

// The content of a bubble whose message kind is not drawn here: a help mark
// and "不支持的消息类型".
class UnknownMessage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kText = QStringLiteral("不支持的消息类型");

    explicit UnknownMessage(QWidget* parent = nullptr);
};

}  // namespace velora
