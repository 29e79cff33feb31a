/*
 * Turns the host's clipboard methods into awaitable typed answers. A public method passes a
 * channel method name and its arguments to call, and the reply is then decoded into an Answer or
 * an Outcome. The two list reads share one decoder and the two writes another, so failures are
 * reported alike within each pair. The only state is a weak pointer to the engine.
 */
#include "shared/services/host_clipboard.h"

#include "platform/windows/engine.h"
#include "platform/windows/method_channel.h"
#include "platform/windows/multi_window.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWidget>

namespace velora {

namespace {
// What the host answers as readImage's path when it is no image path.
constexpr auto kDebugPrefix = "debug:";

// Takes the task by value, so the pending call lives in this coroutine's frame and does not depend
// on the HostClipboard that started it.
QCoro::Task<HostClipboard::Answer<QStringList>> decodePathsReply(QCoro::Task<MethodReply> pending) {
    const MethodReply reply = co_await pending;
    if (!reply.ok()) co_return {false, {}, reply.describe()};
    const std::optional<QStringList> paths = HostClipboard::decodePaths(reply.value());
    // The text "[]" is a success with no paths, while "{}" or "[1]" ends here as an error.
    if (!paths) co_return {false, {}, QStringLiteral("not a list of paths")};
    co_return {true, *paths, {}};
}

QCoro::Task<Outcome> writeReply(QCoro::Task<MethodReply> pending) {
    const MethodReply reply = co_await pending;
    co_return reply.ok() ? Outcome::success() : Outcome::failure(reply.describe());
}
}  // namespace

HostClipboard::HostClipboard(Engine* engine) : engine_(engine) {}

HostClipboard HostClipboard::of(const QWidget* widget) {
    Engine* engine = widget ? Engine::forWidget(widget) : nullptr;
    return HostClipboard(engine ? engine : MultiWindow::instance().mainWindow());
}

QCoro::Task<MethodReply> HostClipboard::call(const char* method, QJsonValue arguments) const {
    const MethodChannel channel(QString::fromLatin1(kChannel), engine_.data());
    return channel.invokeMethod(QString::fromLatin1(method), std::move(arguments));
}

// Uses the object only before the first co_await. QCoro tasks start running at once, so the call
// is already sent when the caller gets the task.
QCoro::Task<HostClipboard::Answer<std::optional<QString>>> HostClipboard::readImage() const {
    auto pending = call(kReadImage);
    const MethodReply reply = co_await pending;
    if (!reply.ok()) co_return {false, std::nullopt, reply.describe()};
    const QJsonValue value = reply.value();
    if (value.isNull()) co_return {true, std::nullopt, {}};
    if (!value.isString()) co_return {false, std::nullopt, QStringLiteral("not a path")};
    const QString path = value.toString();
    // An empty text or one such as "debug:x" counts as no image, not as a failure: ok is true and
    // the value is none.
    if (path.isEmpty() || path.startsWith(QLatin1String(kDebugPrefix))) co_return {true, std::nullopt, {}};
    co_return {true, path, {}};
}

QCoro::Task<HostClipboard::Answer<QStringList>> HostClipboard::readAllImages() const {
    return decodePathsReply(call(kReadAllImages));
}

QCoro::Task<HostClipboard::Answer<QStringList>> HostClipboard::readAllFiles() const {
    return decodePathsReply(call(kReadAllFiles));
}

QCoro::Task<Outcome> HostClipboard::writeImage(QString imagePath) const {
    return writeReply(call(kWriteImage, imagePath));
}

QCoro::Task<Outcome> HostClipboard::writeRichClipboard(QString html, QString text, QString imagePath) const {
    // The array carries no names, so the order HTML, text, image path is all that tells the three
    // apart.
    return writeReply(call(kWriteRichClipboard, QJsonArray{html, text, imagePath}));
}

// One item that is no string rejects the whole list: ["a",1] gives none, not just "a".
std::optional<QStringList> HostClipboard::decodePaths(const QJsonValue& answer) {
    if (!answer.isString()) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QStringList paths;
    for (const QJsonValue& item : doc.array()) {
        if (!item.isString()) return std::nullopt;
        paths.append(item.toString());
    }
    return paths;
}

}  // namespace velora
