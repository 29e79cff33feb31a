#pragma once

#include "features/chat/presentation/providers/chat_provider.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "im_fixture.h"
#include "notify_fakes.h"
#include "platform/state/provider_container.h"

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <ostream>
#include <utility>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace velora::test {

// The IM managers' chat core and users (alice signed in, friends with bob
// and carol), with the conversation list in the root state container, its
// state installed as at start-up, and a dock badge that records what it is sent.
class ConversationFixture : public ImFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    void sendCustom(ChatSdk& from, const QString& to, const QString& data);
    // Alice's conversation as the SDK reports it.
    SdkConversation sdkConversation(const QString& conversationID);
    // Every call of these operations of the chat core lands in the returned log.
    std::shared_ptr<QStringList> recordOps(const QStringList& ops);

    ConversationNotifier* list() { return container_->read(conversationProvider); }
    QStringList listedIds();
    const QList<qint64>& badge() const { return ports_.badge->counts; }

    FakePorts ports_;
    std::unique_ptr<ProviderContainer> container_;
};

// Gathers the parts of a widget painted since the last take().
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion take() { return std::exchange(region_, QRegion()); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) region_ += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

private:
    QRegion region_;
};

// The ids of the messages, in their order.
QStringList idsOf(const QList<ChatMessage>& messages);

// The same with bob signed in too, for the other side of alice's chats.
class ChatFixture : public ConversationFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    ChatNotifier* chat(const QString& conversationID = QStringLiteral("c2c_bob")) {
        return container_->read(chatProvider, conversationID);
    }

    std::unique_ptr<ChatSdk> bob_;
};

}  // namespace velora::test
