// The updater's rules: one check and one download at a time, and a silent check that shows nothing
// unless there is an update. Message boxes are recorded instead of shown.
#include "recording_prompts.h"
#include "testutil.h"
#include "update_fixtures.h"
#include "maintenance/updater.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <functional>
#include <memory>

using namespace orvane;
using orvane::test::LocalHttpServer;
using orvane::test::ManifestSigner;

namespace {

const QString RELEASES = QStringLiteral("https://updates.example.jp/velorande/releases/");

// Recording prompts that run a step of the test when the question with this title is asked.
class PromptsWithStep : public orvane::test::RecordingPrompts
{
public:
    QString step_title;
    std::function<void()> step;

    QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                    const QString &text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button) override
    {
        if (step && title == step_title)
            step();
        return RecordingPrompts::ask(parent, icon, title, text, buttons, default_button);
    }
};

} // namespace

class TestUpdater : public QObject
{
    Q_OBJECT

    orvane::test::Sandbox m_sandbox;
    ManifestSigner m_signer;
    // Every box in order; questions get the fallback answer (No at first).
    std::shared_ptr<orvane::test::RecordingPrompts> m_prompts =
        std::make_shared<orvane::test::RecordingPrompts>();

    UpdaterSetup setup_for(const LocalHttpServer &server, const QString &releases = RELEASES)
    {
        UpdaterSetup s;
        s.manifest_url = server.url(QStringLiteral("/velorande/update.json"));
        s.releases_url = releases;
        s.public_keys = {m_signer.public_key()};
        s.current_version = QStringLiteral("1.1.29");
        s.download_folder = m_sandbox.path(QStringLiteral("updates"));
        s.prompts = m_prompts;
        s.create_backup = [] { return QStringLiteral("/backups/backup_pre-update.zip"); };
        s.open_installer = [](const QString &) { return true; };
        return s;
    }

    QByteArray manifest(const QString &version)
    {
        return m_signer.manifest(QJsonObject{
            {QStringLiteral("app"), QStringLiteral("velorande")},
            {QStringLiteral("version"), version},
            {QStringLiteral("url"), expected_url(RELEASES, config::UPDATE_INSTALLER_NAME, version)},
            {QStringLiteral("sha256"), QString(64, QLatin1Char('0'))},
            {QStringLiteral("size"), 10}});
    }

private Q_SLOTS:
    void init()
    {
        m_prompts->clear();
        m_prompts->fallback = QMessageBox::No;
    }

    void one_check_at_a_time()
    {
        LocalHttpServer server;
        server.route("/velorande/update.json", {200, "OK", {}, manifest(QStringLiteral("1.1.29")), true});
        Updater updater;
        updater.set_setup(setup_for(server));
        QSignalSpy finished(&updater, &Updater::check_finished);

        updater.check_for_update_async(nullptr, false);
        QVERIFY(updater.check_running());
        QTRY_COMPARE(server.requests().size(), 1);
        updater.check_for_update_async(nullptr, false);
        updater.check_for_update_async(nullptr, true); // the silent one is refused without a word
        QCOMPARE(m_prompts->all.size(), 1);
        QCOMPARE(m_prompts->all[0].title, QStringLiteral("アップデート確認"));
        QCOMPARE(m_prompts->all[0].text, QStringLiteral("確認中です。しばらくお待ちください。"));

        server.release_held();
        QVERIFY(finished.wait(10000));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(m_prompts->all.size(), 2);
        QCOMPARE(m_prompts->all[1].text, QStringLiteral("現在のバージョン 1.1.29 は最新版です。"));
        QVERIFY(!updater.check_running());

        // Once the first has ended, the next check runs.
        server.route_body("/velorande/update.json", manifest(QStringLiteral("1.1.29")));
        updater.check_for_update_async(nullptr, false);
        QVERIFY(finished.wait(10000));
        QCOMPARE(server.requests().size(), 2);
    }

    void no_check_while_a_download_runs()
    {
        LocalHttpServer server;
        const QString base = server.url(QStringLiteral("/velorande/releases/"));
        const QByteArray content = "0123456789";
        UpdateInfo info;
        info.version = QStringLiteral("1.1.30");
        info.file_name = installer_file_name(config::UPDATE_INSTALLER_NAME, info.version);
        info.url = expected_url(base, config::UPDATE_INSTALLER_NAME, info.version);
        info.size = content.size();
        info.sha256 =
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        server.route("/velorande/releases/" + info.file_name.toUtf8(), {200, "OK", {}, content, true});
        server.route_body("/velorande/update.json", manifest(QStringLiteral("1.1.29")));

        Updater updater;
        updater.set_setup(setup_for(server, base));
        QSignalSpy finished(&updater, &Updater::download_finished);
        updater.download_and_launch(nullptr, info);
        QTRY_COMPARE(server.requests().size(), 1);
        updater.download_and_launch(nullptr, info); // ignored while the first runs
        updater.check_for_update_async(nullptr, false);
        QCOMPARE(m_prompts->all.size(), 1);
        QCOMPARE(m_prompts->all[0].text, QStringLiteral("確認中です。しばらくお待ちください。"));

        m_prompts->fallback = QMessageBox::Cancel; // do not launch
        server.release_held();
        QVERIFY(finished.wait(10000));
        m_prompts->fallback = QMessageBox::No;
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(m_prompts->all.size(), 2);
        QCOMPARE(m_prompts->all[1].title, QStringLiteral("アップデート"));
        QVERIFY(m_prompts->all[1].text.startsWith(
            QStringLiteral("インストーラーのダウンロードと照合が済みました")));
        QVERIFY(QFile::exists(m_sandbox.path(QStringLiteral("updates/")) + info.file_name));
    }

    void silent_check_shows_only_an_update_data()
    {
        QTest::addColumn<QByteArray>("served"); // empty: the server has no manifest
        QTest::addColumn<bool>("shown");
        QTest::newRow("up to date") << manifest(QStringLiteral("1.1.29")) << false;
        QTest::newRow("older") << manifest(QStringLiteral("1.0")) << false;
        QTest::newRow("not found") << QByteArray() << false;
        QTest::newRow("forged") << ManifestSigner().manifest(QJsonObject{}) << false;
        QTest::newRow("update") << manifest(QStringLiteral("1.1.30")) << true;
    }

    void silent_check_shows_only_an_update()
    {
        QFETCH(QByteArray, served);
        QFETCH(bool, shown);
        LocalHttpServer server;
        if (!served.isEmpty())
            server.route_body("/velorande/update.json", served);
        Updater updater;
        updater.set_setup(setup_for(server));
        QSignalSpy finished(&updater, &Updater::check_finished);
        updater.check_for_update_async(nullptr);
        QVERIFY(finished.wait(10000));
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(m_prompts->all.size(), shown ? 1 : 0);
        if (shown) {
            QCOMPARE(m_prompts->all[0].title, QStringLiteral("アップデートのお知らせ"));
            QVERIFY(m_prompts->all[0].text.contains(QStringLiteral("\n最新バージョン:   1.1.30\n")));
        }
    }

    // The saved installer is read once more after the user said OK and opened only when it still
    // matches; one replaced in the meantime is deleted and named in a warning.
    void installer_checked_again_before_it_opens_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("unchanged") << false;
        QTest::newRow("replaced after the download") << true;
    }
    void installer_checked_again_before_it_opens()
    {
        QFETCH(bool, replaced);
        LocalHttpServer server;
        const QString base = server.url(QStringLiteral("/velorande/releases/"));
        const QByteArray content(300000, 'i');
        UpdateInfo info;
        info.version = QStringLiteral("1.1.30");
        info.file_name = installer_file_name(config::UPDATE_INSTALLER_NAME, info.version);
        info.url = expected_url(base, config::UPDATE_INSTALLER_NAME, info.version);
        info.size = content.size();
        info.sha256 =
            QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
        server.route_body("/velorande/releases/" + info.file_name.toUtf8(), content);

        UpdaterSetup s = setup_for(server, base);
        s.download_folder =
            m_sandbox.path(replaced ? QStringLiteral("updates-replaced") : QStringLiteral("updates-ok"));
        const QString saved = s.download_folder + u'/' + info.file_name;
        QStringList opened;
        s.open_installer = [&opened](const QString &path) {
            opened.append(path);
            return true;
        };
        auto prompts = std::make_shared<PromptsWithStep>();
        prompts->fallback = QMessageBox::Ok;
        if (replaced) {
            prompts->step_title = QStringLiteral("アップデート");
            prompts->step = [saved] {
                QFile f(saved);
                if (f.open(QIODevice::ReadWrite))
                    f.write("MZ");
            };
        }
        s.prompts = prompts;
        Updater updater(s);
        QSignalSpy finished(&updater, &Updater::download_finished);
        updater.download_and_launch(nullptr, info);
        QVERIFY(finished.wait(10000));
        QVERIFY(!updater.download_running());
        if (!replaced) {
            QCOMPARE(opened, QStringList{saved});
            QCOMPARE(prompts->all.size(), 1);
            return;
        }
        QCOMPARE(opened, QStringList{});
        QVERIFY(!QFile::exists(saved));
        QCOMPARE(prompts->all.size(), 2);
        QCOMPARE(prompts->warnings.size(), 1);
        QCOMPARE(prompts->all[1].title, QStringLiteral("インストーラーを起動できませんでした"));
        QCOMPARE(prompts->all[1].text, QStringLiteral("インストーラーを起動できませんでした。\n\n"
                                                      "保存したファイルが、署名された内容と一致しません\n\n"
                                                      "お使いのバージョン: 1.1.29"));
    }

    // Closing the program while a server trickles the manifest: the check is stopped, nothing is
    // reported, and the updater lets go within its grace instead of waiting for the server.
    void exit_does_not_wait_for_a_trickling_server_data()
    {
        QTest::addColumn<bool>("destroyed"); // the updater itself goes, or only its workers
        QTest::newRow("updater destroyed") << true;
        QTest::newRow("shut down, used again") << false;
    }
    void exit_does_not_wait_for_a_trickling_server()
    {
        QFETCH(bool, destroyed);
        LocalHttpServer server;
        server.route("/velorande/update.json", {200, "OK", {}, QByteArray(16384, ' '), false, 200});
        auto updater = std::make_unique<Updater>(setup_for(server));
        updater->check_for_update_async(nullptr, false);
        QTRY_VERIFY(server.trickled_bytes() >= 2);
        QVERIFY(updater->check_running());

        if (destroyed)
            updater.reset();
        else
            updater->shutdown();
        QTRY_VERIFY(server.trickle_abandoned()); // the worker hung up
        QVERIFY(server.trickled_bytes() < 16384);
        QTest::qWait(300); // a report still in the event queue would arrive now
        QCOMPARE(m_prompts->all.size(), 0);
        if (destroyed)
            return;

        QVERIFY(!updater->check_running());
        server.route_body("/velorande/update.json", manifest(QStringLiteral("1.1.29")));
        QSignalSpy finished(updater.get(), &Updater::check_finished);
        updater->check_for_update_async(nullptr, false);
        QVERIFY(finished.wait(10000));
        QCOMPARE(m_prompts->all.size(), 1);
        QCOMPARE(m_prompts->all[0].text, QStringLiteral("現在のバージョン 1.1.29 は最新版です。"));
    }
};

QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
