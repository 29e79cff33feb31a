/*
 * Creates window engines under increasing numeric ids, starts their entries from the UI event loop
 * and carries calls between them by id. The map holds weak pointers, so an engine deleted
 * elsewhere reads as a missing window. After a UI turn the coroutines look the engine up or check
 * it again, because it may go while they are suspended. createWindow hands over to runSetUp, which
 * picks the entry by the kind in the arguments and reports failures to setUpFailed.
 */
#include "platform/windows/multi_window.h"

#include "platform/windows/method_codec.h"
#include "platform/windows/ui_turn.h"
#include "platform/logging/log_util.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace velora {

namespace {
// Engines hold widgets, which must go before the application object does.
void destroyEnginesAtExit() { MultiWindow::instance().resetForTest(); }
}  // namespace

MultiWindow& MultiWindow::instance() {
    static MultiWindow hub;
    return hub;
}

void MultiWindow::registerWindowKind(const QString& kind, WindowEntry entry) {
    // An empty function withdraws the kind, so runSetUp never finds an entry it cannot call.
    if (entry)
        kinds_.insert(kind, std::move(entry));
    else
        kinds_.remove(kind);
}

Engine* MultiWindow::newEngine(const QString& arguments, bool main) {
    static bool cleanupRegistered = false;
    // Without an application object the flag stays false, so a later call registers the clean-up.
    if (!cleanupRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(destroyEnginesAtExit);
        cleanupRegistered = true;
    }
    // Ids count up from 0 and are not reused, not even after resetForTest, so an old id cannot
    // reach a newer window.
    const quint64 number = nextId_++;
    auto* engine = new Engine(QString::number(number), arguments, main);
    engines_.emplace(number, engine);
    return engine;
}

Engine* MultiWindow::createMainWindow() {
    // main_ turns null once its engine is deleted; a new main window can be created then.
    if (main_) {
        Log::w(QStringLiteral("MultiWindow: the main window exists already (id ") + main_->id() + QStringLiteral(")"));
        return nullptr;
    }
    Engine* engine = newEngine(QString(), true);
    main_ = engine;
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is
    // dropped.
    runMainEntry(engine);
    return engine;
}

QCoro::Task<> MultiWindow::runMainEntry(QPointer<Engine> engine) {
    co_await nextUiTurn();
    // The entry is read after the turn, so one set right after createMainWindow still counts.
    if (!engine || !mainEntry_) co_return;
    // A copy: a lambda coroutine's captures live in the function object, which must survive the
    // wait even if mainEntry_ is replaced meanwhile.
    WindowEntry entry = mainEntry_;
    auto setUp = entry(engine.data());
    const bool ok = co_await setUp;
    if (!ok) Log::e(QStringLiteral("MultiWindow: the main window's set-up failed"));
}

QCoro::Task<std::optional<QString>> MultiWindow::createWindow(QString arguments) {
    // Blank text counts as empty too. The refusal still waits a turn, so it does not arrive inside
    // the call.
    if (arguments.trimmed().isEmpty()) {
        Log::e(QStringLiteral("MultiWindow: a secondary window needs creation arguments"));
        co_await nextUiTurn();
        co_return std::nullopt;
    }
    QPointer<Engine> engine = newEngine(arguments, false);
    // The hook runs inside this call, before the id is answered. It is called through a copy, so
    // it may replace windowCreated_ while running.
    if (windowCreated_) {
        WindowCreatedHook hook = windowCreated_;
        hook(engine.data());
    }
    co_await nextUiTurn();
    if (!engine) co_return std::nullopt;
    // runSetUp waits for another turn, so with a running event loop the id is answered before the
    // entry starts.
    runSetUp(engine);
    co_return engine->id();
}

QCoro::Task<> MultiWindow::runSetUp(QPointer<Engine> engine) {
    co_await nextUiTurn();
    if (!engine) co_return;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(engine->arguments().toUtf8(), &parseError);
    // Malformed text gives a null document and [1] gives an array; both end here.
    if (!doc.isObject()) {
        setUpFailed(engine, QString(), QStringLiteral("creation arguments are not a JSON object"));
        co_return;
    }
    // A missing or non-text kind, as in {"type":5}, becomes an empty string and is looked up like
    // any other.
    const QString kind = doc.object().value(QLatin1String(kKindKey)).toString();
    const auto it = kinds_.constFind(kind);
    if (it == kinds_.constEnd()) {
        // An unknown kind starts nothing; the engine stays empty.
        Log::i(QStringLiteral("MultiWindow: window ") + engine->id() + QStringLiteral(" has no known kind: ") + kind);
        co_return;
    }
    // Copied because the iterator and its entry may not survive a change to kinds_ during the
    // wait.
    WindowEntry entry = it.value();
    auto setUp = entry(engine.data());
    const bool ok = co_await setUp;
    // A window destroyed during its own set-up is not reported as failed.
    if (!engine) co_return;
    if (!ok) setUpFailed(engine, kind, QStringLiteral("the window's entry failed"));
}

void MultiWindow::setUpFailed(Engine* engine, const QString& kind, const QString& reason) {
    Log::e(QStringLiteral("MultiWindow: set-up of window ") + engine->id() + QStringLiteral(" (kind \"") + kind +
           QStringLiteral("\") failed: ") + reason + QStringLiteral("; the window is hidden"));
    engine->hide();
    // The handler comes last, because it may end the window; the engine is not touched after it.
    if (setUpFailed_) {
        SetUpFailedHandler handler = setUpFailed_;
        handler(engine, kind);
    }
}

Engine* MultiWindow::engine(const QString& windowId) const {
    bool ok = false;
    const quint64 number = windowId.toULongLong(&ok);
    // Each window has one spelling of its id: "007" parses as 7 but differs from "7", so it finds
    // nothing.
    if (!ok || windowId != QString::number(number)) return nullptr;
    const auto it = engines_.find(number);
    return it == engines_.end() ? nullptr : it->second.data();
}

QStringList MultiWindow::windowIds() const {
    QStringList ids;
    for (const auto& [number, engine] : engines_) {
        if (engine) ids.append(engine->id());
    }
    return ids;
}

QCoro::Task<MethodReply> MultiWindow::invokeMethod(QString windowId, QString method, QJsonValue arguments) {
    // Encoded before the turn, while the window is looked up after it: a window destroyed in
    // between gives the not-found failure.
    const QByteArray sent = MethodCodec::encode(arguments);
    co_await nextUiTurn();
    QPointer<Engine> target = engine(windowId);
    if (!target) co_return MethodReply::failure(QString::fromLatin1(MethodErrorCode::kWindowNotFound),
                                                QStringLiteral("No window with id ") + windowId);
    // Held here so that the running handler outlives its window or a replacement of the handler.
    MethodHandler handler = target->methodHandler();
    if (!handler) co_return MethodReply::notImplemented();
    MethodCall call{method, MethodCodec::decode(sent)};
    auto handling = handler(std::move(call));
    const MethodReply reply = co_await handling;
    co_return MethodCodec::copy(reply);
}

QCoro::Task<MethodReply> MultiWindow::hide(QString windowId) {
    co_await nextUiTurn();
    Engine* target = engine(windowId);
    if (!target) co_return MethodReply::failure(QString::fromLatin1(MethodErrorCode::kWindowNotFound),
                                                QStringLiteral("No window with id ") + windowId);
    target->hide();
    co_return MethodReply::success();
}

QCoro::Task<MethodReply> MultiWindow::destroyWindow(QString windowId) {
    co_await nextUiTurn();
    Engine* target = engine(windowId);
    if (!target) co_return MethodReply::failure(QString::fromLatin1(MethodErrorCode::kWindowNotFound),
                                                QStringLiteral("No window with id ") + windowId);
    if (target == main_) co_return MethodReply::failure(QStringLiteral("MAIN_WINDOW"),
                                                        QStringLiteral("The main window is never ended"));
    // Erased before the deletion, so lookups fail at once although the object lives until the
    // event loop deletes it.
    engines_.erase(windowId.toULongLong());
    target->hide();
    // Not inside the call: the caller may be running inside that window.
    target->deleteLater();
    co_return MethodReply::success();
}

void MultiWindow::resetForTest() {
    // Moved out first: code run by an engine's destructor finds an empty hub instead of
    // half-deleted engines.
    auto engines = std::move(engines_);
    engines_.clear();
    for (auto& [number, engine] : engines) delete engine.data();
    main_.clear();
    mainEntry_ = nullptr;
    kinds_.clear();
    setUpFailed_ = nullptr;
    windowCreated_ = nullptr;
}

}  // namespace velora
