// Software updates against a local feed server: version order, strict feeds,
// the network rules of a check, verified downloads, and the menu item.
#include "ShellTestSupport.h"
#include "TempDirectory.h"

#include "app/UpdateDownload.h"
#include "app/UpdateFeed.h"
#include "app/UpdateFetch.h"
#include "app/UpdateSignature.h"
#include "app/Updater.h"
#include "app/VelkinCommands.h"

#include "app/UpdateWindow.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSslKey>
#include <QSslServer>
#include <QMenu>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>
#include <sodium.h>

#include <map>

using namespace velkin;
using velkin::testing::waitUntil;

namespace {

// Answers GET requests from a table of paths. An answer can redirect, stall
// after its headers, or be as large as a test likes.
class FeedServer {
public:
    struct Answer {
        int status = 200;
        QByteArray body;
        QByteArray location;  // a redirect's target
        bool stall = false;   // headers, then silence
    };
    std::map<QByteArray, Answer> answers;

    FeedServer()
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                auto request = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    *request += socket->readAll();
                    if (!request->contains("\r\n\r\n"))
                        return;
                    const QByteArray path = request->split(' ').value(1);
                    const auto found = answers.find(path);
                    const Answer answer = found != answers.end() ? found->second : Answer{404, "missing", {}, false};
                    QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
                    if (!answer.location.isEmpty())
                        reply += "Location: " + answer.location + "\r\n";
                    reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
                    reply += "Connection: close\r\n\r\n";
                    socket->write(reply);
                    if (answer.stall)
                        return;
                    socket->write(answer.body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        UpdateFetch::allowPlainHTTPForTesting(origin());
    }
    ~FeedServer() { UpdateFetch::allowPlainHTTPForTesting({}); }

    QUrl origin() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
    QUrl url(const char* path) const { return QUrl(origin().toString() + QString::fromLatin1(path)); }

private:
    QTcpServer server_;
};

// A key pair of the test's own, standing in for the one built into releases.
struct SigningKey {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    SigningKey()
    {
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey, secretKey);
    }
    QByteArray publicBase64() const
    {
        return QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey).toBase64();
    }
    QByteArray sign(const QByteArray& file) const
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(file.constData()),
                             static_cast<unsigned long long>(file.size()), secretKey);
        return QByteArray(reinterpret_cast<const char*>(signature), sizeof signature).toBase64();
    }
};

QByteArray item(const QByteArray& version, const QByteArray& enclosureURL, qint64 length, const QByteArray& signature,
                const QByteArray& extra = {})
{
    return "<item><title>Velkin " + version + "</title>"
           "<sparkle:version>" + version + "</sparkle:version>"
           "<pubDate>Tue, 01 Dec 2026 10:00:00 +0000</pubDate>" + extra +
           "<enclosure url=\"" + enclosureURL + "\" length=\"" + QByteArray::number(length) +
           "\" type=\"application/vnd.debian.binary-package\" sparkle:edSignature=\"" + signature + "\"/></item>";
}

QByteArray feed(const QByteArray& items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Velkin</title>" + items + "</channel></rss>";
}

QByteArray releaseFeed(const QByteArray& version)
{
    return feed(item(version, "https://example.com/velkin_" + version + "_amd64.deb", 10, "c2lnbmF0dXJl"));
}

// Points the updater's settings at a feed for the length of a test.
struct FeedSetting {
    explicit FeedSetting(const QUrl& url)
    {
        QSettings(QSettings::IniFormat, QSettings::UserScope, "Velkin", "Velkin").setValue("Updates/FeedURL", url.toString());
    }
    ~FeedSetting() { QSettings(QSettings::IniFormat, QSettings::UserScope, "Velkin", "Velkin").remove("Updates"); }
};

SoftwareUpdater::Outcome checkOnce(SoftwareUpdater& updater)
{
    std::optional<SoftwareUpdater::Outcome> outcome;
    updater.check([&](const SoftwareUpdater::Outcome& o) { outcome = o; });
    EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10000));
    return outcome.value_or(SoftwareUpdater::Outcome{});
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(UpdateVersions, NumbersCompareByValueAndAReleaseFollowsItsPreReleases)
{
    using UpdateFeed::compareVersions;
    EXPECT_GT(compareVersions(u"1.10", u"1.9"), 0);
    EXPECT_GT(compareVersions(u"2.0", u"2.0-beta"), 0);
    EXPECT_GT(compareVersions(u"2.0-beta.2", u"2.0-beta.1"), 0);
    EXPECT_GT(compareVersions(u"2.0-beta.10", u"2.0-beta.9"), 0);
    EXPECT_GT(compareVersions(u"2.0-rc1", u"2.0-beta3"), 0);
    EXPECT_GT(compareVersions(u"2.0.1-alpha", u"2.0"), 0);
    EXPECT_LT(compareVersions(u"0.9.9", u"0.10"), 0);
    EXPECT_EQ(compareVersions(u"1.0", u"1.0.0"), 0);
    EXPECT_EQ(compareVersions(u"v1.2", u"1.2"), 0);
    EXPECT_EQ(compareVersions(u"1.2+build.7", u"1.2"), 0);
    // Components too long for any integer still order, without overflow.
    EXPECT_GT(compareVersions(u"1.99999999999999999999999", u"1.5"), 0);
}

TEST(UpdateFeed, ReadsReleasesStrictlyAndPicksTheNewestThatRunsHere)
{
    const QByteArray items =
        item("1.9", "https://example.com/a.deb", 5, "c2ln") + item("1.10", "https://example.com/b.deb", 6, "c2ln")
        + item("3.0", "https://example.com/c.deb", 7, "c2ln", "<sparkle:minimumSystemVersion>99</sparkle:minimumSystemVersion>")
        + "<item><title>No download</title><sparkle:version>9.0</sparkle:version></item>";
    QString error;
    const auto parsed = UpdateFeed::parse(feed(items), &error);
    ASSERT_TRUE(parsed) << error.toStdString();
    ASSERT_EQ(parsed->size(), 3u) << "an item without a download is no release";
    EXPECT_EQ(parsed->at(1).enclosure.length, 6);
    EXPECT_EQ(parsed->at(1).enclosure.edSignature, "c2ln");
    EXPECT_EQ(parsed->at(1).published.date(), QDate(2026, 12, 1));
    EXPECT_EQ(UpdateFeed::newest(*parsed, u"12")->version, "1.10") << "3.0 asks for a newer system";
    EXPECT_EQ(UpdateFeed::newest(*parsed)->version, "3.0");

    for (const QByteArray& broken : {QByteArray("<rss><channel><item>"), QByteArray("not xml at all"),
                                     QByteArray("<html><body/></html>"), feed(items) + "<trailing/>", QByteArray()}) {
        QString why;
        EXPECT_FALSE(UpdateFeed::parse(broken, &why)) << broken.toStdString();
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(UpdateCheck, TheOutcomeOfEachKindOfFeed)
{
    FeedServer server;
    const QByteArray huge = feed(QByteArray(1100 * 1024, ' ') + item("9.0", "https://example.com/x.deb", 5, "c2ln"));
    server.answers = {
        {"/newer.xml", {200, releaseFeed("99.0"), {}, false}},
        {"/same.xml", {200, releaseFeed(VELKIN_VERSION), {}, false}},
        {"/older.xml", {200, releaseFeed("0.0.1"), {}, false}},
        {"/malformed.xml", {200, "<rss><channel><item>", {}, false}},
        {"/no-enclosure.xml", {200, feed("<item><sparkle:version>99.0</sparkle:version></item>"), {}, false}},
        {"/huge.xml", {200, huge, {}, false}},
        {"/slow.xml", {200, releaseFeed("99.0"), {}, true}},
        {"/to-http.xml", {302, {}, "http://127.0.0.2:9/feed.xml", false}},
        {"/to-here.xml", {302, {}, server.url("/newer.xml").toEncoded(), false}},
    };
    using Kind = SoftwareUpdater::Outcome::Kind;
    struct Case {
        const char* path;
        Kind kind;
        const char16_t* says;
    } cases[] = {
        {"/newer.xml", Kind::NewerVersion, nullptr},
        {"/same.xml", Kind::UpToDate, nullptr},
        {"/older.xml", Kind::UpToDate, nullptr},
        {"/malformed.xml", Kind::Failed, u"could not be read"},
        {"/no-enclosure.xml", Kind::Failed, u"no version"},
        {"/huge.xml", Kind::Failed, u"more than"},
        {"/slow.xml", Kind::Failed, u"stopped answering"},
        {"/to-http.xml", Kind::Failed, u"not secure"},
        {"/to-here.xml", Kind::NewerVersion, nullptr},
        {"/missing.xml", Kind::Failed, u"status 404"},
    };
    for (const Case& c : cases) {
        FeedSetting setting(server.url(c.path));
        SoftwareUpdater updater;
        updater.stallTimeoutMs = 300;
        const SoftwareUpdater::Outcome outcome = checkOnce(updater);
        EXPECT_EQ(outcome.kind, c.kind) << c.path << ": " << outcome.error.toStdString();
        if (c.says) {
            EXPECT_TRUE(outcome.error.contains(QString::fromUtf16(c.says))) << c.path << ": " << outcome.error.toStdString();
        }
    }
}

TEST(UpdateCheck, PlainHTTPIsRefusedUnlessATestAllowsItsOrigin)
{
    FeedServer server;
    server.answers["/newer.xml"] = {200, releaseFeed("99.0"), {}, false};
    const QUrl address = server.url("/newer.xml");
    UpdateFetch::allowPlainHTTPForTesting({});
    FeedSetting setting(address);
    SoftwareUpdater updater;
    const SoftwareUpdater::Outcome refused = checkOnce(updater);
    EXPECT_EQ(refused.kind, SoftwareUpdater::Outcome::Kind::Failed);
    EXPECT_TRUE(refused.error.contains("https"));
    EXPECT_FALSE(UpdateFetch::isAllowed(QUrl("http://example.com/feed.xml")));
    EXPECT_FALSE(UpdateFetch::isAllowed(QUrl("file:///etc/passwd")));
    EXPECT_TRUE(UpdateFetch::isAllowed(QUrl("https://example.com/feed.xml")));
}

TEST(UpdateCheck, NoSecondCheckStartsWhileOneRunsAndTheMenuItemFollows)
{
    FeedServer server;
    server.answers["/slow.xml"] = {200, releaseFeed("99.0"), {}, true};
    QMainWindow window;
    VelkinCommands commands(&window);
    QAction* menuItem = commands.checkForUpdatesItem();
    ASSERT_NE(menuItem, nullptr);
    EXPECT_TRUE(commands.helpMenu()->actions().contains(menuItem));
    commands.refresh();
    EXPECT_FALSE(menuItem->isEnabled()) << "no feed address: nothing to check";

    FeedSetting setting(server.url("/slow.xml"));
    commands.refresh();
    EXPECT_TRUE(menuItem->isEnabled());

    SoftwareUpdater& updater = Updater::controller().updater();
    EXPECT_EQ(&updater, &Updater::controller().updater()) << "one controller for the process";
    updater.stallTimeoutMs = 300;
    std::optional<SoftwareUpdater::Outcome> outcome;
    int started = 0;
    updater.check([&](const SoftwareUpdater::Outcome& o) { outcome = o; ++started; });
    EXPECT_FALSE(updater.canCheckForUpdates());
    EXPECT_FALSE(menuItem->isEnabled()) << "disabled while a check runs";
    updater.check([&](const SoftwareUpdater::Outcome&) { ++started; });
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }, 10000));
    EXPECT_EQ(started, 1) << "a second check does not start while one runs";
    EXPECT_TRUE(updater.canCheckForUpdates());
    EXPECT_TRUE(menuItem->isEnabled());
}

TEST(UpdateDownload, OnlyAVerifiedFileOfTheDeclaredLengthReachesTheDisk)
{
    FeedServer server;
    SigningKey key;
    const QByteArray package = QByteArray("!<arch>\n") + QByteArray(4000, 'p');
    server.answers["/velkin_2.0_amd64.deb"] = {200, package, {}, false};
    velkin::testing::TempDirectory folder;
    const QString downloads = QString::fromStdString(folder.path().string());

    auto download = [&](UpdateFeed::Enclosure enclosure, const QByteArray& publicKey) {
        UpdateDownload d(std::move(enclosure), downloads, publicKey);
        d.stallTimeoutMs = 300;
        std::optional<std::pair<QString, QString>> result;
        QObject::connect(&d, &UpdateDownload::finished, [&](const QString& file, const QString& error) {
            result = {file, error};
        });
        d.start();
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }, 10000));
        return result.value_or(std::pair<QString, QString>{});
    };
    const QUrl url = server.url("/velkin_2.0_amd64.deb");
    const UpdateFeed::Enclosure good{url, package.size(), {}, key.sign(package)};

    UpdateFeed::Enclosure badSignature = good;
    badSignature.edSignature = key.sign(package + "x");
    EXPECT_TRUE(download(badSignature, key.publicBase64()).second.contains("signature"));
    UpdateFeed::Enclosure wrongLength = good;
    wrongLength.length = package.size() + 1;
    EXPECT_TRUE(download(wrongLength, key.publicBase64()).second.contains("size"));
    UpdateFeed::Enclosure shorter = good;
    shorter.length = package.size() - 1;
    EXPECT_FALSE(download(shorter, key.publicBase64()).second.isEmpty());
    EXPECT_FALSE(download(good, SigningKey().publicBase64()).second.isEmpty()) << "another key";
    EXPECT_FALSE(download(good, {}).second.isEmpty()) << "no key built in";
    EXPECT_TRUE(filesIn(downloads).isEmpty()) << "nothing written by a failed verification";

    const auto [file, error] = download(good, key.publicBase64());
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(QFileInfo(file).fileName(), "velkin_2.0_amd64.deb");
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), package);
    const auto [second, again] = download(good, key.publicBase64());
    EXPECT_EQ(QFileInfo(second).fileName(), "velkin_2.0_amd64-2.deb") << "an earlier download is kept";
}

TEST(UpdateDownload, FileNamesFromTheFeedStayInsideTheFolder)
{
    velkin::testing::TempDirectory folder;
    const QString f = QString::fromStdString(folder.path().string());
    EXPECT_EQ(UpdateDownload::safeFileName(QUrl("https://x.y/a/velkin_1.0.deb"), f), "velkin_1.0.deb");
    EXPECT_EQ(UpdateDownload::safeFileName(QUrl("https://x.y/..%2F..%2F.bashrc"), f), "bashrc");
    EXPECT_EQ(UpdateDownload::safeFileName(QUrl("https://x.y/.hidden"), f), "hidden");
    EXPECT_EQ(UpdateDownload::safeFileName(QUrl("https://x.y/"), f), "velkin-update");
    EXPECT_EQ(UpdateDownload::safeFileName(QUrl("https://x.y/my%20file(1).deb"), f), "my-file-1-.deb");
}

TEST(UpdateSchedule, AnAllowedCheckIsDueOnceADay)
{
    FeedSetting setting(QUrl("https://example.com/feed.xml"));
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, "Velkin", "Velkin");
    SoftwareUpdater updater;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Case {
        QVariant allowed;
        QDateTime last;
        bool due;
    } cases[] = {
        {{}, {}, false},                       // never asked
        {false, {}, false},                    // declined
        {true, {}, true},                      // allowed, never checked
        {true, now.addSecs(-3600), false},     // checked an hour ago
        {true, now.addDays(-2), true},         // two days ago
        {true, now.addDays(30), true},         // a clock set back does not block checks for ever
    };
    for (const Case& c : cases) {
        settings.remove("Updates/CheckAutomatically");
        settings.remove("Updates/LastCheck");
        if (c.allowed.isValid())
            settings.setValue("Updates/CheckAutomatically", c.allowed);
        if (c.last.isValid())
            settings.setValue("Updates/LastCheck", c.last.toString(Qt::ISODate));
        settings.sync();
        EXPECT_EQ(updater.automaticCheckIsDue(), c.due) << c.allowed.toString().toStdString() << " "
                                                        << c.last.toString(Qt::ISODate).toStdString();
    }
}

// ---- The update window, as a user meets it ----

namespace {

// A self-signed certificate no system trusts, for a local https server.
const char* const untrustedCertificate =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBfjCCASWgAwIBAgIUE94GB3ArI+p4+7+JGXe5DtU7MxEwCgYIKoZIzj0EAwIw\n"
    "FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIwNzA3NTMwOVoYDzIxMjYxMTEz\n"
    "MDc1MzA5WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO\n"
    "PQMBBwNCAASVMGlq1IOANmDxTDK4y44hh0sUMSDjSpq5Tp8imE3IW3DmYi+tEpGY\n"
    "jA5SaEd4WYszNT5zG1W1S6Qcz0ZMukBCo1MwUTAdBgNVHQ4EFgQU8sKaQOwm8QaN\n"
    "T2N89yzu+Idkil0wHwYDVR0jBBgwFoAU8sKaQOwm8QaNT2N89yzu+Idkil0wDwYD\n"
    "VR0TAQH/BAUwAwEB/zAKBggqhkjOPQQDAgNHADBEAiAe46AxuVyhi/q+bH9eWtfs\n"
    "uxXp5r032wyDP0peJwDkzgIgcrJoSbaCwYxROWQdBFJIEAC++nTistk3rHh+Tbur\n"
    "v6o=\n"
    "-----END CERTIFICATE-----\n";
const char* const untrustedKey =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgsmfUcTFcy2FCwiTZ\n"
    "U6Wdn56bTdFiXiDZS9uFrl8Vu/6hRANCAASVMGlq1IOANmDxTDK4y44hh0sUMSDj\n"
    "Spq5Tp8imE3IW3DmYi+tEpGYjA5SaEd4WYszNT5zG1W1S6Qcz0ZMukBC\n"
    "-----END PRIVATE KEY-----\n";

// An https server whose certificate is not trusted: every handshake fails.
struct UntrustedServer {
    QSslServer server;
    UntrustedServer()
    {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(QSslCertificate(QByteArray(untrustedCertificate)));
        tls.setPrivateKey(QSslKey(QByteArray(untrustedKey), QSsl::Ec));
        server.setSslConfiguration(tls);
        server.listen(QHostAddress::LocalHost, 0);
    }
    QUrl url() const { return QUrl(QStringLiteral("https://127.0.0.1:%1/feed.xml").arg(server.serverPort())); }
};

UpdateFeed::Item newerRelease(const QUrl& enclosure = QUrl("https://example.com/velkin_99.0_amd64.deb"))
{
    UpdateFeed::Item item;
    item.version = "99.0";
    item.enclosure.url = enclosure;
    item.enclosure.length = 10;
    return item;
}

} // namespace

// Closing the "Checking…" window gives the check up: its outcome never comes back.
TEST(UpdateWindow, ClosingTheCheckingWindowCancelsTheCheck)
{
    FeedServer server;
    server.answers["/slow.xml"] = {200, releaseFeed("99.0"), {}, true};
    FeedSetting setting(server.url("/slow.xml"));
    UpdateController controller(false);
    controller.updater().stallTimeoutMs = 300;
    controller.checkForUpdates();
    ASSERT_NE(controller.window(), nullptr);
    EXPECT_TRUE(controller.window()->isChecking());
    controller.window()->close();
    EXPECT_TRUE(controller.updater().canCheckForUpdates()) << "the check stopped with its window";
    // Well past the moment the stalled check would have failed.
    waitUntil([] { return false; }, 1000);
    EXPECT_EQ(controller.window(), nullptr) << "no window came back with an outcome";
}

// A build without a key to verify downloads tells so and offers no Download; with
// a key, Download is offered.
TEST(UpdateWindow, WithoutAKeyNoDownloadIsOffered)
{
    FeedServer server;
    server.answers["/newer.xml"] = {200, releaseFeed("99.0"), {}, false};
    FeedSetting setting(server.url("/newer.xml"));
    ASSERT_TRUE(UpdateSignature::builtInPublicKey().isEmpty()) << "test builds have no key";
    UpdateController controller(false);
    controller.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return controller.window() && !controller.window()->isChecking(); }, 10000));
    UpdateWindow& window = *controller.window();
    EXPECT_TRUE(window.headline().contains("new version")) << window.headline().toStdString();
    EXPECT_TRUE(window.downloadButton()->isHidden());
    EXPECT_TRUE(window.details().contains("can\u2019t verify downloads")) << window.details().toStdString();
    EXPECT_TRUE(window.details().contains("package manager"));

    window.publicKey = SigningKey().publicBase64();
    window.showOutcome({SoftwareUpdater::Outcome::Kind::NewerVersion, newerRelease(), {}, {}});
    EXPECT_FALSE(window.downloadButton()->isHidden());
    EXPECT_FALSE(window.details().contains("verify"));
    window.close();
}

// After a download the window names the folder the file is in.
TEST(UpdateWindow, AFinishedDownloadNamesItsFolder)
{
    FeedServer server;
    SigningKey key;
    const QByteArray package = QByteArray("!<arch>\n") + QByteArray(100, 'p');
    server.answers["/velkin_99.0_amd64.deb"] = {200, package, {}, false};
    velkin::testing::TempDirectory folder;
    UpdateWindow window;
    window.downloadFolder = QString::fromStdString(folder.path().string());
    window.publicKey = key.publicBase64();
    window.reveal = nullptr;
    UpdateFeed::Item item = newerRelease(server.url("/velkin_99.0_amd64.deb"));
    item.enclosure.length = package.size();
    item.enclosure.edSignature = key.sign(package);
    window.showOutcome({SoftwareUpdater::Outcome::Kind::NewerVersion, item, {}, {}});
    window.downloadButton()->click();
    ASSERT_TRUE(waitUntil([&] { return window.headline().contains("Downloaded"); }, 10000))
        << window.headline().toStdString() << " " << window.details().toStdString();
    EXPECT_TRUE(window.headline().contains("velkin_99.0_amd64.deb"));
    EXPECT_TRUE(window.details().contains(QDir::toNativeSeparators(window.downloadFolder)))
        << window.details().toStdString();
    window.close();
}

// A failed check says in the user's words what went wrong, with the network's own
// account below, and offers Try Again, which checks again.
TEST(UpdateWindow, FailuresAreWordedForTheUserWithTheDetailBelowAndTryAgain)
{
    FeedServer server;
    server.answers["/malformed.xml"] = {200, "<rss><channel><item>", {}, false};
    UntrustedServer untrusted;
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const QUrl unreachable(QStringLiteral("https://127.0.0.1:%1/feed.xml").arg(closed.serverPort()));
    closed.close();
    struct Case {
        QUrl feed;
        const char* says;
    } cases[] = {
        {untrusted.url(), "certificate is not trusted"},
        {unreachable, "could not be reached"},
        {server.url("/malformed.xml"), "feed could not be read"},
    };
    for (const Case& c : cases) {
        FeedSetting setting(c.feed);
        UpdateController controller(false);
        controller.checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return controller.window() && !controller.window()->isChecking(); }, 10000))
            << c.says;
        UpdateWindow& window = *controller.window();
        const QString said = window.details(), detail = window.technicalDetail();
        EXPECT_TRUE(window.headline().contains("could not check")) << c.says;
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.says))) << c.says << ": " << said.toStdString();
        EXPECT_FALSE(detail.isEmpty()) << c.says;
        EXPECT_FALSE(said.contains(detail)) << c.says << ": the detail shows below, not inside";
        EXPECT_FALSE((said + detail).contains(".).")) << c.says;
        EXPECT_FALSE(window.tryAgainButton()->isHidden()) << c.says;

        window.tryAgainButton()->click();
        EXPECT_TRUE(window.isChecking()) << c.says << ": Try Again checks again";
        EXPECT_TRUE(waitUntil([&] { return !window.isChecking(); }, 10000));
        EXPECT_TRUE(window.details().contains(QString::fromLatin1(c.says))) << c.says;
        window.close();
    }
}
