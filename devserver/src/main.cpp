// velora-devserver: the loopback stand-in for the services outside the client.
#include "devserver/core/chat_seed.h"
#include "devserver/server/account_service.h"
#include "devserver/server/auth_crypto.h"
#include "devserver/server/dev_server.h"
#include "devserver/server/feed_signer.h"
#include "velora_config.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>
#include <optional>
#include <utility>

namespace {
// toUInt() clears `ok` for empty, negative or non-numeric text. 65536 still parses, so the range
// check has to stop it before the cast would wrap it to 0, which is itself a valid choice.
std::optional<quint16> parsePort(const QString& text) {
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535) return std::nullopt;
    return static_cast<quint16>(port);
}
}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The default data folder below comes from AppDataLocation, whose path contains the
    // application name, so the name must be set before that lookup.
    QCoreApplication::setApplicationName(QStringLiteral("velora-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback services for running and testing Velora on one machine."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("API port (0 picks a free one)."),
                                        QStringLiteral("N"), QString::number(VELORA_CFG_DEV_PORT));
    const QCommandLineOption contentPortOption(QStringLiteral("content-port"),
                                               QStringLiteral("Object store and content host port (0 picks a free one)."),
                                               QStringLiteral("N"), QString::number(VELORA_CFG_DEV_CONTENT_PORT));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Data folder."), QStringLiteral("DIR"));
    const QCommandLineOption feedKeyOption(QStringLiteral("feed-key"),
                                           QStringLiteral("Ed25519 private key (PEM) that signs the update feed."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption demoPasswordOption(QStringLiteral("demo-password"),
                                                QStringLiteral("Password of the demo accounts made on first start "
                                                               "(default: a random one, printed)."),
                                                QStringLiteral("PASSWORD"));
    const QCommandLineOption seedOption(QStringLiteral("seed-demo-chats"),
                                        QStringLiteral("Seeds the first demo account, once per data folder, with that "
                                                       "many conversations and a chat of that many messages with the "
                                                       "second one (e.g. 1000,10000)."),
                                        QStringLiteral("CONVERSATIONS,MESSAGES"));
    parser.addOptions({portOption, contentPortOption, dataOption, feedKeyOption, demoPasswordOption, seedOption});
    // process() ends the program itself for --help and for unknown options, so the code below sees
    // a command line that parsed.
    parser.process(app);

    QTextStream err(stderr);
    const auto apiPort = parsePort(parser.value(portOption));
    const auto contentPort = parsePort(parser.value(contentPortOption));
    if (!apiPort || !contentPort) {
        err << "velora-devserver: a port is a number from 0 to 65535\n";
        // Exit code 2 stands for a bad argument and 1, further down, for a server that did not
        // start. The message reaches stderr at the latest when `err` is destroyed on return.
        return 2;
    }

    velora::devserver::DevServerOptions options;
    options.apiPort = *apiPort;
    options.contentPort = *contentPort;
    options.dataDir = parser.isSet(dataOption) ? parser.value(dataOption)
                                               : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    options.feedKeyFile = parser.value(feedKeyOption);
    options.demoPassword = parser.value(demoPasswordOption);
    // A missing option gives an empty value, which skips the check and is passed on as it is.
    if (!options.demoPassword.isEmpty() && !velora::devserver::isAcceptablePassword(options.demoPassword)) {
        err << "velora-devserver: a demo password has 8 to 32 characters with a letter and a digit\n";
        return 2;
    }

    // The counts are parsed before the server is made, so a bad value ends the run without
    // starting anything. They stay unset without the option, which differs from "0,0".
    std::optional<std::pair<int, int>> seedCounts;
    if (parser.isSet(seedOption)) {
        const QStringList parts = parser.value(seedOption).split(QLatin1Char(','));
        bool okN = false, okM = false;
        // Anything but exactly two parts leaves both flags false, so "1000" and "1,2,3" are
        // refused, while "1000,10000" gives n = 1000 and m = 10000. A number too large for an int
        // clears its flag too.
        const int n = parts.size() == 2 ? parts[0].toInt(&okN) : -1;
        const int m = parts.size() == 2 ? parts[1].toInt(&okM) : -1;
        if (!okN || !okM || n < 0 || m < 0 || n > velora::devserver::kMaxSeedConversations ||
            m > velora::devserver::kMaxSeedMessages) {
            err << "velora-devserver: --seed-demo-chats takes CONVERSATIONS,MESSAGES (at most "
                << velora::devserver::kMaxSeedConversations << ',' << velora::devserver::kMaxSeedMessages << ")\n";
            return 2;
        }
        seedCounts = std::make_pair(n, m);
    }

    // Declared after `app`, so it is destroyed first, while the application object still exists.
    velora::devserver::DevServer server(options);
    if (const auto error = server.start()) {
        err << "velora-devserver: " << *error << '\n';
        return 1;
    }

    // The feed's public key, in the form the client build's
    // VELORA_UPDATE_PUBLIC_KEY setting takes ("\n" between the lines).
    QString publicKey = server.feedSigner().publicKeyPem();
    publicKey.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    QTextStream out(stdout);
    out << "velora-devserver feed-key " << publicKey << '\n';
    // How to sign in with the demo data (the demo password only at the first start).
    for (const QString& line : server.accounts().startNotes()) out << line << '\n';
    if (seedCounts) {
        // Pushes out the key and the sign-in notes before the seeding, which may take a while.
        out.flush();
        const auto progress = [&out](const QString& line) {
            out << "velora-devserver seeding " << line << '\n';
            // `out` has a buffer of its own above that of stdout. Emptying both lets a program
            // reading through a pipe see each line as it is written, not when a buffer fills.
            out.flush();
            std::fflush(stdout);
        };
        // Runs to its end before the event loop starts. Progress lines written during the call
        // come out ahead of its result, since the result is inserted after the call returns.
        out << server.accounts().seedDemoChats(seedCounts->first, seedCounts->second, progress) << '\n';
    }
    // Comes after any seeding, so whoever waits for this line finds the demo chats in place. The
    // ports are asked of the server, not taken from `options`, where 0 means that a free one is to
    // be picked.
    out << "velora-devserver listening api=" << server.apiPort() << " content=" << server.contentPort() << '\n';
    out.flush();
    std::fflush(stdout);
    return app.exec();
}
