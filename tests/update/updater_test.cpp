// The host's updater against the loopback server's signed feed: a newer
// signed version is offered, anything unsigned is refused, and only a check
// the user started reports the other outcomes.
#include "canned_server.h"
#include "host/updater.h"
#include "host/updater_bridge.h"
#include "platform/windows/engine.h"
#include "shared/update/desktop_update_util.h"
#include "shared/utils/toast_utils.h"
#include "update_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <openssl/evp.h>
#include <openssl/pem.h>

using namespace velora;
using namespace velora::test;

namespace {

// An Ed25519 key of the test's own, for feeds the loopback server did not sign.
struct SigningKey {
    // Made without a size argument, since an Ed25519 key has just one size.
    SigningKey() : key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
    ~SigningKey() { EVP_PKEY_free(key); }
    QString publicPem() const {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, key);
        char* data = nullptr;
        const long size = BIO_get_mem_data(bio, &data);
        // Copied by length while the BIO still owns the bytes, which carry no closing null.
        const QString pem = QString::fromLatin1(data, size);
        BIO_free(bio);
        return pem;
    }
    QByteArray signBase64(const QByteArray& data) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 signatures are always 64 bytes, so the buffer is sized up front and no call is
        // needed to ask for the length.
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()));
        EVP_MD_CTX_free(ctx);
        // Base64 text, the form in which the signature file is served.
        return signature.toBase64();
    }
    EVP_PKEY* key;
};

class UpdaterTest : public UpdateServerTest {
protected:
    void SetUp() override {
        UpdateServerTest::SetUp();
        // The base SetUp may have stopped at a failed ASSERT, which does not stop this function.
        // Going on would build windows and an updater without a server.
        if (HasFatalFailure()) return;
        main = MultiWindow::instance().createMainWindow();
        ASSERT_NE(main, nullptr);
        main->window()->resize(800, 700);
        makeUpdater();
    }

    // Builds an updater from the configuration now in force and forgets earlier outcomes. The
    // helpers that change the configuration end with this call, so that the test goes on with an
    // updater created from the new values.
    void makeUpdater() {
        updater = Updater::create(AppConfig::instance());
        ASSERT_NE(updater, nullptr);
        outcomes.clear();
        QObject::connect(updater.get(), &Updater::checked, [this](Updater::Outcome o) { outcomes.push_back(o); });
    }

    void useKey(const QString& pem) {
        // Starts from the current configuration, not the built-in one, so useKey and useFeedUrl
        // can be combined in either order without undoing each other.
        AppConfig config = AppConfig::instance();
        config.updatePublicKey = pem;
        AppConfig::replace(config);
        makeUpdater();
    }

    void useFeedUrl(const QString& url) {
        AppConfig config = AppConfig::instance();
        config.updateFeedUrl = url;
        AppConfig::replace(config);
        makeUpdater();
    }

    // Runs until the check reported its outcome.
    Updater::Outcome awaitOutcome() {
        // Waits for one outcome more than there are now, so it must be called before the event
        // loop turns after a check starts. An outcome recorded earlier would not count, and the
        // wait would run out.
        const size_t before = outcomes.size();
        EXPECT_TRUE(waitUntil([&] { return outcomes.size() > before; }));
        // Gives work queued behind the signal a turn, so that the dialog or toast can be looked at
        // straight afterwards.
        QCoreApplication::processEvents();
        // Keeps back() off an empty vector when the wait has failed. The EXPECT above has already
        // recorded that failure.
        return outcomes.empty() ? Updater::Outcome::Failed : outcomes.back();
    }

    // Null when no update dialog is open on the main window.
    UpdateDialog* dialog() const { return UpdateDialog::openDialog(main->window()); }
    QString toast() const { return ToastUtils::currentText(main->window()); }

    Engine* main = nullptr;
    std::shared_ptr<Updater> updater;
    std::vector<Updater::Outcome> outcomes;
};

TEST_F(UpdaterTest, ABackgroundCheckShowsOnlyANewerSignedVersion) {
    struct Case {
        QByteArray version;
        Updater::Outcome outcome;
    };
    // "1.2" equals the installed 1.2.0, because a missing part counts as zero. The newer version
    // comes last, since its notice stays open and keeps the updater busy for the checks after the
    // loop.
    for (const Case& c : {Case{"1.2.0", Updater::Outcome::UpToDate}, Case{"1.1.9", Updater::Outcome::UpToDate},
                          Case{"1.2", Updater::Outcome::UpToDate}, Case{"1.3.0", Updater::Outcome::UpdateAvailable}}) {
        SCOPED_TRACE(c.version.constData());
        ASSERT_TRUE(setFeed(feed(c.version)));
        updater->checkForUpdatesInBackground();
        EXPECT_EQ(awaitOutcome(), c.outcome);
        // In the background, being up to date is silent: no dialog, no toast, and the updater is
        // free for the next round.
        if (c.outcome == Updater::Outcome::UpToDate) {
            EXPECT_EQ(dialog(), nullptr);
            EXPECT_EQ(toast(), QString());
            EXPECT_FALSE(updater->isChecking());
        }
    }
    UpdateDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(main->isVisible());  // brought to the front for the notice
    EXPECT_EQ(shown->findChild<QLabel*>("updateVersion")->text(), QStringLiteral("最新版本：1.3.0"));
    EXPECT_EQ(shown->logLabel()->text(), QStringLiteral("更快更稳定"));
    ASSERT_NE(shown->laterButton(), nullptr);
    // The check goes on until the notice is answered, not just until the feed has been judged.
    EXPECT_TRUE(updater->isChecking());
    QTest::mouseClick(shown->updateButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !updater->isChecking(); }));
    EXPECT_EQ(opened, std::vector<QString>{"https://example.com/download"});
}

TEST_F(UpdaterTest, AFeedWhoseSignatureDoesNotMatchTheKeyIsRefused) {
    ASSERT_TRUE(setFeed(feed("9.0.0")));
    // The server signs with its own key, so the signature is sound but does not fit the key
    // configured here. The high version 9.0.0 would be offered if the signature were ignored.
    const SigningKey other;
    useKey(other.publicPem());

    updater->checkForUpdatesInBackground();
    EXPECT_EQ(awaitOutcome(), Updater::Outcome::Refused);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(toast(), QString());

    // The same refusal as above, this time started by the user, who is told of it by the general
    // failure text.
    updater->checkForUpdates();
    EXPECT_EQ(awaitOutcome(), Updater::Outcome::Refused);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(toast(), QString::fromUtf8(Updater::kFailedText));
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdaterTest, AForgedOrMissingSignatureIsRefused) {
    const SigningKey signer;
    useKey(signer.publicPem());
    CannedServer canned;
    // Builds on the key set two lines up, so the updater now reads the canned feed and checks it
    // against this test's key.
    useFeedUrl(canned.url(QStringLiteral("/feed.json")));
    const QByteArray offered = feed("1.3.0");
    const QByteArray newer = feed("9.0.0");

    // Signed by the configured key: offered.
    canned.set("/feed.json", {200, offered});
    // The signature is fetched from the feed's own address with ".sig" added. This accepted pair
    // shows that the setup works, so the refusals below come from what changes after it.
    canned.set("/feed.json.sig", {200, signer.signBase64(offered)});
    updater->checkForUpdatesInBackground();
    EXPECT_EQ(awaitOutcome(), Updater::Outcome::UpdateAvailable);
    ASSERT_NE(dialog(), nullptr);
    // The notice has to be answered first, because an open one keeps the check running and blocks
    // the next.
    QTest::mouseClick(dialog()->laterButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !updater->isChecking(); }));
    EXPECT_TRUE(opened.empty());

    // Another feed under that signature, then no signature at all.
    canned.set("/feed.json", {200, newer});
    // The .sig answer still belongs to the 1.3.0 feed, so this is a real signature by the right
    // key over other bytes.
    updater->checkForUpdatesInBackground();
    EXPECT_EQ(awaitOutcome(), Updater::Outcome::Refused);
    canned.set("/feed.json.sig", {404, "missing"});
    // An unanswered signature request ends as Refused, not as Failed, although the feed itself was
    // delivered.
    updater->checkForUpdatesInBackground();
    EXPECT_EQ(awaitOutcome(), Updater::Outcome::Refused);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(toast(), QString());
}

TEST_F(UpdaterTest, AUserStartedCheckReportsEveryOutcome) {
    // No feed on the server yet.
    updater->checkForUpdates();
    // With no feed to read the check fails, where a feed that does not pass its signature gives
    // Refused.
    EXPECT_EQ(awaitOutcome(), Updater::Outcome::Failed);
    EXPECT_EQ(toast(), QString::fromUtf8(Updater::kFailedText));

    ASSERT_TRUE(setFeed(feed("1.2.0")));
    updater->checkForUpdates();
    EXPECT_EQ(awaitOutcome(), Updater::Outcome::UpToDate);
    // The toast text has to change from the failure text of the check before, so a leftover toast
    // would be noticed.
    EXPECT_EQ(toast(), QString::fromUtf8(Updater::kUpToDateText));
    EXPECT_EQ(dialog(), nullptr);

    // A page that is not http or https is shown but never opened.
    ASSERT_TRUE(setFeed(feed("1.3.0", "file:///usr/bin/xterm")));
    updater->checkForUpdates();
    EXPECT_EQ(awaitOutcome(), Updater::Outcome::UpdateAvailable);
    ASSERT_NE(dialog(), nullptr);
    QTest::mouseClick(dialog()->updateButton(), Qt::LeftButton);
    // The click still answers the notice and ends the check, even though the link is refused.
    ASSERT_TRUE(waitUntil([&] { return !updater->isChecking(); }));
    EXPECT_TRUE(opened.empty());
}

TEST_F(UpdaterTest, TheChannelCarriesTheAppsChecksToTheUpdater) {
    ASSERT_TRUE(setFeed(feed("1.3.0")));
    UpdaterBridge bridge(updater);
    // Connects the main window's channel to the updater. The calls below start from a widget
    // inside that window and reach the updater through it.
    bridge.registerChannel(main);
    auto* root = new QWidget;
    main->setRoot(root);

    updater->setAutomaticallyChecksForUpdates(false);
    // The second argument marks a background check. With automatic checks off the updater ignores
    // it, so there is neither an outcome nor a running check.
    run(DesktopUpdateUtil::checkAndPrompt(root, true));
    // Turns the event loop once, so that a check started by mistake could show itself before the
    // assertions.
    QCoreApplication::processEvents();
    EXPECT_TRUE(outcomes.empty());
    EXPECT_FALSE(updater->isChecking());

    updater->setAutomaticallyChecksForUpdates(true);
    run(DesktopUpdateUtil::checkAndPrompt(root, true));
    EXPECT_EQ(awaitOutcome(), Updater::Outcome::UpdateAvailable);
    ASSERT_NE(dialog(), nullptr);
    // A user's check while the notice is open starts no second one.
    run(DesktopUpdateUtil::checkAndPrompt(root, false));
    QCoreApplication::processEvents();
    // Still the one outcome, one dialog and no toast: the second request was dropped rather than
    // queued or reported.
    EXPECT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(main->window()->findChildren<UpdateDialog*>().size(), 1);
    EXPECT_EQ(toast(), QString());
}

}  // namespace
