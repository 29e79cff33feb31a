/*
 * Carries calls to the handler registered on an engine, passing arguments and replies through the
 * codec.
 */
#include "platform/windows/method_channel.h"

#include "platform/windows/method_codec.h"
#include "platform/windows/ui_turn.h"

namespace velora {

namespace {
QCoro::Task<MethodReply> callChannel(QPointer<Engine> engine, QString channel, QString method, QByteArray sent) {
    co_await nextUiTurn();
    // Looked up after the wait, so a handler set or removed meanwhile counts. The local copy keeps
    // its captures alive while the reply is awaited.
    MethodHandler handler = engine ? engine->channelHandler(channel) : MethodHandler();
    if (!handler) co_return MethodReply::notImplemented();
    MethodCall call{method, MethodCodec::decode(sent)};
    auto handling = handler(std::move(call));
    const MethodReply reply = co_await handling;
    co_return MethodCodec::copy(reply);
}
}  // namespace

MethodChannel::MethodChannel(QString name, Engine* engine) : name_(std::move(name)), engine_(engine) {}

void MethodChannel::setMethodCallHandler(MethodHandler handler) const {
    if (engine_) engine_->setChannelHandler(name_, std::move(handler));
}

QCoro::Task<MethodReply> MethodChannel::invokeMethod(QString method, QJsonValue arguments) const {
    // Arguments are encoded at once, and the task holds copies of the engine pointer and name, so
    // this channel may end before the reply.
    return callChannel(engine_, name_, std::move(method), MethodCodec::encode(arguments));
}

}  // namespace velora
