/*
 * Keeps one chat background choice in step across the notifier's state, the user storage and the
 * main window. A choice enters through setBackground, which copies or measures a picture on the
 * notifier's worker thread, or through updateFromCrossWindow, which takes a finished choice from
 * another window and sends nothing on, so that choices do not bounce between windows. Both set the
 * state first and then store it, with the path shortened by storagePath. On start the way is
 * reversed: decode reads the stored text and the constructor makes a relative custom path absolute
 * again.
 */
#include "shared/preferences/chat_background_provider.h"

#include "core/storage/user_storage.h"
#include "platform/async/next_frame.h"
#include "shared/preferences/window_of_container.h"
#include "platform/async/liveness.h"
#include "platform/clock/clock.h"
#include "platform/logging/log_util.h"
#include "platform/state/provider_container.h"
#include "platform/windows/multi_window.h"
#include "shared/services/desktop_window_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <array>

namespace velora {

namespace {
struct Kind {
    ChatBackgroundType type;
    const char* value;
    const char* asset;
};
// Joins each kind to its stored text and its picture; the three lookups below all scan it. The
// texts end up in user storage and in messages between windows, so changing one makes choices
// stored earlier read as `defaults`. An empty asset marks a kind that has no built-in picture to
// measure.
constexpr std::array<Kind, 6> kKinds{{
    {ChatBackgroundType::defaults, "default", ""},
    {ChatBackgroundType::chatBg1, "chatBg1", "assets/icons/desktop/chat_bg.png"},
    {ChatBackgroundType::chatBg2, "chatBg2", "assets/images/chat_bg/chat-bg2.png"},
    {ChatBackgroundType::chatBg3, "chatBg3", "assets/images/chat_bg/chat-bg3.png"},
    {ChatBackgroundType::chatBg4, "chatBg4", "assets/images/chat_bg/chat-bg4.png"},
    {ChatBackgroundType::custom, "custom", ""},
}};

const QString kFolderName = QStringLiteral("chat_background");

// Tells a path shortened by storagePath from one that can be used as it is:
// "chat_background/custom_bg_17.png" is relative, while "/data/a.png", "assets/a.png" and an empty
// path are not.
bool isRelativeStoredPath(const QString& path) {
    return !path.isEmpty() && !path.startsWith(QLatin1Char('/')) && !path.startsWith(QStringLiteral("assets/"));
}
}  // namespace

QString chatBackgroundTypeValue(ChatBackgroundType type) {
    for (const Kind& k : kKinds)
        if (k.type == type) return QString::fromLatin1(k.value);
    return QStringLiteral("default");
}

ChatBackgroundType chatBackgroundTypeFromValue(const QString& value) {
    for (const Kind& k : kKinds)
        if (value == QLatin1String(k.value)) return k.type;
    return ChatBackgroundType::defaults;
}

QString chatBackgroundAsset(ChatBackgroundType type) {
    for (const Kind& k : kKinds)
        if (k.type == type) return QString::fromLatin1(k.asset);
    return {};
}

ChatBackgroundNotifier* createChatBackgroundNotifier(ProviderContainer* container) {
    return new ChatBackgroundNotifier(UserStorage::instance(),
                                      QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), container);
}

ChatBackgroundNotifier::ChatBackgroundNotifier(UserStorage& storage, QString supportFolder,
                                               ProviderContainer* container, QObject* parent)
    : Notifier<ChatBackgroundState>(decode(storage.getChatBackground()), parent),
      storage_(storage),
      supportFolder_(std::move(supportFolder)),
      container_(container) {
    worker_.setMaxThreadCount(1);
    // A stored relative custom path is shown as stored first and made
    // absolute right after.
    if (state().type == ChatBackgroundType::custom && isRelativeStoredPath(state().path)) {
        // The relative path is remembered because another choice may replace the state before the
        // microtask runs; the comparison below then leaves that newer choice alone. With a support
        // folder of "/data", "chat_background/custom_bg_17.png" becomes
        // "/data/chat_background/custom_bg_17.png". Only the state changes here, the stored text
        // stays relative.
        const QString relative = state().path;
        microtask(this, [this, relative]() {
            if (state().type != ChatBackgroundType::custom || state().path != relative) return;
            setState(state().copyWith(supportFolder_ + QLatin1Char('/') + relative));
        });
    }
}

ChatBackgroundState ChatBackgroundNotifier::decode(const std::optional<QString>& stored) {
    // A missing member is accepted and takes its default, so {"type":"chatBg2"} gives chatBg2 with
    // an empty path and not dark. A member that is present as JSON null is neither undefined nor
    // of the right type, so it rejects the whole value.
    if (!stored || stored->isEmpty()) return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    const QJsonObject o = doc.object();
    const QJsonValue type = o.value(QStringLiteral("type"));
    const QJsonValue path = o.value(QStringLiteral("path"));
    const QJsonValue dark = o.value(QStringLiteral("isDarkImage"));
    // A member of the wrong type makes the whole value unreadable.
    if ((!type.isUndefined() && !type.isString()) || (!path.isUndefined() && !path.isString()) ||
        (!dark.isUndefined() && !dark.isBool()))
        return {};
    ChatBackgroundState s;
    s.type = chatBackgroundTypeFromValue(type.toString(QStringLiteral("default")));
    s.path = path.toString();
    s.isDarkImage = dark.toBool(false);
    return s;
}

QString ChatBackgroundNotifier::storagePath(const QString& absolutePath) {
    // "/data/chat_background/custom_bg_17.png" is cut to "chat_background/custom_bg_17.png", so
    // the stored value does not depend on where the support folder lies. kFolderName must stay the
    // folder name used by setBackground, or nothing is cut.
    const qsizetype at = absolutePath.indexOf(kFolderName);
    return at < 0 ? absolutePath : absolutePath.mid(at);
}

bool ChatBackgroundNotifier::isDarkImage(const QString& path) {
    if (path.isEmpty()) return false;
    const QString file = path.startsWith(QStringLiteral("assets/")) ? QStringLiteral(":/") + path : path;
    QImageReader reader(file);
    // The size is asked for before decoding, so that a large photo can be scaled while it is read
    // and is not held in full. A reader that cannot tell the size ends the test as not dark; the
    // width check also guards the division below.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0) return false;
    // Keeps the aspect ratio at a width of 200: a 4000x3000 picture becomes 200x150. The product
    // is taken in 64 bits so that it cannot overflow, and a very flat picture still gets a height
    // of 1.
    const int height = std::max(1, static_cast<int>(static_cast<qint64>(size.height()) * 200 / size.width()));
    reader.setScaledSize(QSize(200, height));
    // This format fixes the byte order to red, green, blue, alpha on every platform, which the
    // p[0], p[1] and p[2] below rely on. Converting a null image gives a null image, so one check
    // covers a failed read as well.
    const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return false;
    const qint64 pixels = static_cast<qint64>(image.width()) * image.height();
    // For 200x150 there are 30000 pixels and the step is 15, giving 2000 samples. Below 2000
    // pixels the division gives 0, and the lower bound of 1 keeps the loop moving.
    const qint64 step = std::max<qint64>(pixels / 2000, 1);
    double sum = 0;
    qint64 count = 0;
    for (qint64 i = 0; i < pixels; i += step) {
        // The running index is split into row and column: at width 200, index 415 is row 2, column
        // 15, and so byte 60 of that row. Going through constScanLine respects any padding at the
        // row ends.
        const uchar* p = image.constScanLine(static_cast<int>(i / image.width())) + (i % image.width()) * 4;
        sum += (0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]) / 255.0;
        ++count;
    }
    return count > 0 && sum / count < 0.65;
}

QCoro::Task<> ChatBackgroundNotifier::updateFromCrossWindow(QString type, QString path,
                                                             std::optional<bool> isDarkImage) {
    const ChatBackgroundType kind = chatBackgroundTypeFromValue(type);
    // A dark flag that came with the choice is taken as it is, which spares decoding the picture
    // again. Without one, the measuring happens right here on the calling thread, not on the
    // worker.
    bool dark = false;
    if (isDarkImage)
        dark = *isDarkImage;
    else if (kind == ChatBackgroundType::custom && !path.isEmpty())
        dark = ChatBackgroundNotifier::isDarkImage(path);
    setState(ChatBackgroundState{kind, path, dark});
    if (!storage_.setChatBackground(type, storagePath(path), dark))
        Log::w(QStringLiteral("ChatBackgroundNotifier: the chat background could not be stored"));
    co_return;
}

QString ChatBackgroundNotifier::customImageExtension(const QString& pickedPath) {
    // Only the file name is searched, so a dot in a folder does not count: "/my.pics/photo" gives
    // ".png", and "/my.pics/Cat.JPEG" gives ".jpeg".
    const QString name = QFileInfo(pickedPath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QStringLiteral(".png") : name.mid(dot).toLower();
}

std::optional<QString> ChatBackgroundNotifier::copyCustomImage(const QString& pickedPath, const QString& folder,
                                                               qint64 nowMs) {
    if (!QDir().mkpath(folder)) return std::nullopt;
    const QString target =
        folder + QStringLiteral("/custom_bg_") + QString::number(nowMs) + customImageExtension(pickedPath);
    // QFile::copy refuses to overwrite, so a file already bearing the target name has to go first.
    if (QFileInfo::exists(target) && !QFile::remove(target)) return std::nullopt;
    if (!QFile::copy(pickedPath, target)) return std::nullopt;
    // The clean-up comes after the copy has succeeded, so a failed copy does not cost the user the
    // earlier background. It also lets the picked file be one that already lies in this folder. An
    // old file that cannot be deleted is only logged, as the new one is usable.
    const QDir dir(folder);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.absoluteFilePath() == QFileInfo(target).absoluteFilePath()) continue;
        if (!QFile::remove(entry.absoluteFilePath()))
            Log::w(QStringLiteral("ChatBackgroundNotifier: an old background could not be deleted"));
    }
    return target;
}

// A custom background copied into place. (Not file-local: the coroutine
// below keeps one.)
struct PickedBackground {
    QString path;
    bool dark = false;
};

QCoro::Task<> ChatBackgroundNotifier::setBackground(ChatBackgroundType type, QString imagePath) {
    // Checked after each wait on the worker: the notifier may be gone by then, and its members
    // must not be touched.
    const CallGuard guard(this);
    QString path;
    bool dark = false;
    if (type == ChatBackgroundType::custom && !imagePath.isEmpty()) {
        const QString folder = supportFolder_ + QLatin1Char('/') + kFolderName;
        const qint64 nowMs = Clock::instance().nowMs();
        // The job captures values and calls static functions only, so it shares no state with the
        // notifier while it runs. The dark test reads the copy, the same file that will be shown.
        auto work = QtConcurrent::run(&worker_, [imagePath, folder, nowMs]() -> std::optional<PickedBackground> {
            const auto copy = copyCustomImage(imagePath, folder, nowMs);
            if (!copy) return std::nullopt;
            return PickedBackground{*copy, isDarkImage(*copy)};
        });
        const std::optional<PickedBackground> picked = co_await work;
        if (!guard) co_return;
        if (!picked) {
            Log::w(QStringLiteral("ChatBackgroundNotifier: the picked image could not be copied"));
            co_return;
        }
        path = picked->path;
        dark = picked->dark;
    } else if (const QString asset = chatBackgroundAsset(type); !asset.isEmpty()) {
        auto work = QtConcurrent::run(&worker_, [asset]() { return isDarkImage(asset); });
        dark = co_await work;
        if (!guard) co_return;
    }
    // The state changes before the store is tried, so a failed write is logged but the choice
    // still shows in this window and is still sent on.
    setState(ChatBackgroundState{type, path, dark});
    if (!storage_.setChatBackground(chatBackgroundTypeValue(type), storagePath(path), dark))
        Log::w(QStringLiteral("ChatBackgroundNotifier: the chat background could not be stored"));
    if (!runsOutsideMainWindow(container_)) co_return;
    const auto mainId = DesktopWindowManager::instance().mainWindowId();
    if (!mainId) co_return;
    // The full path is sent, not the shortened one, because updateFromCrossWindow puts it into the
    // state unchanged. Sending the dark flag spares the receiver the measuring.
    const QJsonObject argument{{QStringLiteral("type"), chatBackgroundTypeValue(type)},
                               {QStringLiteral("path"), path},
                               {QStringLiteral("isDarkImage"), dark}};
    auto sending = MultiWindow::instance().invokeMethod(*mainId, QStringLiteral("setChatBackground"), argument);
    const MethodReply reply = co_await sending;
    if (!reply.ok()) Log::d(QStringLiteral("setChatBackground to the main window failed: ") + reply.describe());
}

}  // namespace velora
