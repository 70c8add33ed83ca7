// The settings screen's requests against a real data store: what saving keeps, cleans and applies
// (style sheet, quote panel, the note about open tabs), the seal and backup-folder buttons with
// their cancelled dialogs and refusals, and the screen's entry in the window.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "config/config.h"
#include "db/database.h"
#include "db/masters.h"
#include "shell/main_window.h"
#include "quotes/quote_panel.h"
#include "screens/app_stylesheet.h"
#include "screens/design_tokens.h"
#include "masters/settings_actions.h"
#include "run_script.h"
#include "recording_prompts.h"
#include "recording_screens.h"
#include "testutil.h"
#include "widgets/dialogs.h"
#include "widgets/widgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QWebEnginePage>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;
using orvane::test::run_script;

namespace {

constexpr int ENGINE_TIMEOUT_MS = 30'000;

using Message = test::Shown;

class Host : public test::RecordingScreens
{
public:
    int shown() const { return count(QStringLiteral("show"), screen_keys::SETTINGS); }
    // As the window does: the native widgets take the theme at once.
    void apply_theme(const QString &theme, const QString &font_scale_key) override
    {
        RecordingScreens::apply_theme(theme, font_scale_key);
        apply_app_theme(theme, font_scale_key);
    }

    std::unique_ptr<QuotePanel> panel = std::make_unique<QuotePanel>();
};

QString to_json(const QJsonObject &form)
{
    return QString::fromUtf8(QJsonDocument(form).toJson(QJsonDocument::Compact));
}

QJsonObject page_form(const QString &theme = QStringLiteral("dark"),
                      const QString &font = QStringLiteral("100"),
                      const QString &margin = QStringLiteral("20"))
{
    return QJsonObject{{QStringLiteral("theme"), theme},
                       {QStringLiteral("font_scale"), font},
                       {QStringLiteral("default_margin_rate"), margin}};
}

const QString SAVED_TEXT = QStringLiteral("基本設定を保存しました。");

} // namespace

class TestSettingsActions : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;
    std::shared_ptr<test::RecordingPrompts> m_prompts = std::make_shared<test::RecordingPrompts>();
    QString m_picked_file, m_picked_folder;
    std::optional<QString> m_dropbox;
    QStringList m_dialog_titles;

    PromptsPtr recording_prompts() { return m_prompts; }
    SettingsChoosers recording_choosers()
    {
        SettingsChoosers choosers;
        choosers.open_file = [this](QWidget *, const QString &title, const QString &filter) {
            m_dialog_titles << title << filter;
            return m_picked_file;
        };
        choosers.choose_folder = [this](QWidget *, const QString &title) {
            m_dialog_titles << title;
            return m_picked_folder;
        };
        choosers.suggest_dropbox_dir = [this] { return m_dropbox; };
        return choosers;
    }
    void store(const QString &key, const QString &value)
    {
        Settings s = get_settings();
        s.insert(key, value);
        save_settings(s);
    }
    static QString stored(const char *key) { return get_settings().value(QString::fromLatin1(key)); }

private Q_SLOTS:
    void init()
    {
        m_prompts = std::make_shared<test::RecordingPrompts>();
        m_sandbox = std::make_unique<test::Sandbox>();
        init_db();
        m_dialog_titles.clear();
        m_picked_file.clear();
        m_picked_folder.clear();
        m_dropbox.reset();
        qApp->setStyleSheet(QString());
    }
    void cleanup() { m_sandbox.reset(); }

    void save_keeps_what_the_page_does_not_own()
    {
        store(QStringLiteral("seal_image_path"), QStringLiteral("/data/assets/seal.png"));
        store(QStringLiteral("backup_dir"), QStringLiteral("/data/backups"));
        store(QStringLiteral("bank_name"), QStringLiteral("旧銀行"));
        Host host;
        SettingsActions actions(host, host.panel.get(), recording_prompts(), recording_choosers());

        QJsonObject form = page_form(QStringLiteral("dark"), QStringLiteral("130"));
        form.insert(QStringLiteral("company_name"), QStringLiteral("  山田商店\u3000"));
        form.insert(QStringLiteral("company_phone"), 12345); // not text: empty
        form.insert(QStringLiteral("email_subject_template"), QStringLiteral("\n 上段\n下段 \n"));
        form.insert(QStringLiteral("email_body_template"), QStringLiteral("{customer_name} 様\n\n{total}"));
        actions.on_settings_save_requested(to_json(form));

        QCOMPARE(m_prompts->warnings, QList<Message>());
        QCOMPARE(m_prompts->infos, QList<Message>({{QStringLiteral("保存完了"), SAVED_TEXT}}));
        QCOMPARE(host.shown(), 1);
        QCOMPARE(stored("seal_image_path"), QStringLiteral("/data/assets/seal.png"));
        QCOMPARE(stored("backup_dir"), QStringLiteral("/data/backups"));
        // The page's fields are all written: missing ones as empty, no "必須" check.
        QCOMPARE(stored("bank_name"), QString());
        QCOMPARE(stored("company_name"), QStringLiteral("山田商店"));
        QCOMPARE(stored("company_phone"), QString());
        QCOMPARE(stored("email_subject_template"), QStringLiteral("上段\n下段"));
        QCOMPARE(stored("email_body_template"), QStringLiteral("{customer_name} 様\n\n{total}"));
        QCOMPARE(stored("font_scale"), QStringLiteral("130"));
        QCOMPARE(qApp->styleSheet(), build_app_stylesheet(QStringLiteral("dark"), QStringLiteral("130")));
    }

    void margin_rate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored_text");
        QTest::addColumn<double>("panel");
        QTest::newRow("whole number") << "15"
                                      << "15.0" << 15.0;
        QTest::newRow("fraction, blanks") << " 12.5 "
                                          << "12.5" << 12.5;
        QTest::newRow("full-width digits") << "２５"
                                           << "25.0" << 25.0;
        QTest::newRow("empty") << ""
                               << "20" << 20.0;
        QTest::newRow("percent sign, thousands") << "1,000％"
                                                 << "1000.0" << 1000.0;
        QTest::newRow("negative") << "-5"
                                  << "-5.0" << -5.0;
        // Plain decimal notation, never "1e+06"; a rate beyond the panel's range (1000000, say)
        // is refused below.
        QTest::newRow("the largest rate") << "1000"
                                          << "1000.0" << 1000.0;
        QTest::newRow("fraction kept") << "0.5"
                                       << "0.5" << 0.5;
    }
    void margin_rate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored_text);
        QFETCH(double, panel);
        Host host;
        host.panel->margin_spin()->setValue(42);
        SettingsActions actions(host, host.panel.get(), recording_prompts(), recording_choosers());
        actions.on_settings_save_requested(
            to_json(page_form(QStringLiteral("dark"), QStringLiteral("100"), typed)));
        QCOMPARE(stored("default_margin_rate"), stored_text);
        QCOMPARE(host.panel->margin_spin()->value(), panel);
        QCOMPARE(m_prompts->warnings, QList<Message>());
    }

    void unreadable_fields_store_nothing_data()
    {
        QTest::addColumn<QString>("margin");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("why");
        QTest::newRow("margin not a number") << "abc"
                                             << ""
                                             << "「デフォルト上乗せ率(%)」";
        QTest::newRow("margin infinite") << "inf"
                                         << ""
                                         << "「デフォルト上乗せ率(%)」";
        QTest::newRow("margin 1e+06") << "1e+06"
                                      << ""
                                      << "「デフォルト上乗せ率(%)」";
        QTest::newRow("margin a million") << "1000000"
                                          << ""
                                          << "範囲";
        QTest::newRow("margin beyond the panel") << "1001"
                                                 << ""
                                                 << "範囲";
        QTest::newRow("registration number too short") << "20"
                                                       << "T123"
                                                       << "「T」＋13桁";
        QTest::newRow("registration number of letters") << "20"
                                                        << "なし"
                                                        << "「T」＋13桁";
    }
    void unreadable_fields_store_nothing()
    {
        QFETCH(QString, margin);
        QFETCH(QString, number);
        QFETCH(QString, why);
        Host host;
        host.panel->margin_spin()->setValue(42);
        SettingsActions actions(host, host.panel.get(), recording_prompts(), recording_choosers());
        QJsonObject form = page_form(QStringLiteral("dark"), QStringLiteral("100"), margin);
        form.insert(QStringLiteral("company_name"), QStringLiteral("株式会社テスト"));
        form.insert(QStringLiteral("invoice_registration_number"), number);
        actions.on_settings_save_requested(to_json(form));
        QCOMPARE(m_prompts->warnings.size(), 1);
        QCOMPARE(m_prompts->warnings[0].title, QStringLiteral("入力エラー"));
        QVERIFY2(m_prompts->warnings[0].text.contains(why), qPrintable(m_prompts->warnings[0].text));
        QVERIFY(m_prompts->infos.isEmpty());
        QCOMPARE(stored("company_name"), QString());
        QCOMPARE(stored("default_margin_rate"), QString());
        QCOMPARE(host.panel->margin_spin()->value(), 42.0);
    }

    void registration_number_is_stored_normalised_with_its_check()
    {
        Host host;
        SettingsActions actions(host, host.panel.get(), recording_prompts(), recording_choosers());
        QJsonObject form = page_form(QStringLiteral("dark"), QStringLiteral("100"), QStringLiteral("20"));
        form.insert(QStringLiteral("invoice_registration_number"), QStringLiteral(" ｔ7123-4567-8901-2 "));
        actions.on_settings_save_requested(to_json(form));
        QVERIFY(m_prompts->warnings.isEmpty());
        QCOMPARE(stored("invoice_registration_number"), QStringLiteral("T7123456789012"));
        QCOMPARE(m_prompts->infos.size(), 1);
        QCOMPARE(m_prompts->infos[0].title, QStringLiteral("保存完了"));
        QVERIFY2(
            m_prompts->infos[0].text.contains(QStringLiteral("T7123456789012　形式OK（法人番号として整合）")),
            qPrintable(m_prompts->infos[0].text));
    }

    void theme_and_font_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("stored_theme");
        QTest::addColumn<QString>("stored_font");
        QTest::newRow("theme changed") << "dark"
                                       << "white"
                                       << "100"
                                       << "white"
                                       << "100";
        QTest::newRow("only the font size") << "white"
                                            << "white"
                                            << "90"
                                            << "white"
                                            << "90";
        QTest::newRow("empty stored counts as dark") << ""
                                                     << "dark"
                                                     << "115"
                                                     << "dark"
                                                     << "115";
        QTest::newRow("unknown values") << "white"
                                        << "neon"
                                        << "200"
                                        << "dark"
                                        << "100";
    }
    void theme_and_font()
    {
        QFETCH(QString, before);
        QFETCH(QString, theme);
        QFETCH(QString, font);
        QFETCH(QString, stored_theme);
        QFETCH(QString, stored_font);
        store(QStringLiteral("theme"), before);
        Host host;
        SettingsActions actions(host, host.panel.get(), recording_prompts(), recording_choosers());
        actions.on_settings_save_requested(to_json(page_form(theme, font)));
        QCOMPARE(stored("theme"), stored_theme);
        QCOMPARE(stored("font_scale"), stored_font);
        QCOMPARE(qApp->styleSheet(), build_app_stylesheet(stored_theme, stored_font));
        // Applied at once to every open screen: no advice to reopen the tabs.
        QCOMPARE(host.count(QStringLiteral("theme"), stored_theme), 1);
        QCOMPARE(m_prompts->infos, QList<Message>({{QStringLiteral("保存完了"), SAVED_TEXT}}));
    }

    void save_of_garbage_stores_defaults()
    {
        store(QStringLiteral("company_name"), QStringLiteral("山田商店"));
        Host host;
        SettingsActions actions(host, host.panel.get(), recording_prompts(), recording_choosers());
        actions.on_settings_save_requested(QStringLiteral("{\"theme\": \"white\""));
        QCOMPARE(stored("company_name"), QString());
        QCOMPARE(stored("theme"), QStringLiteral("dark"));
        QCOMPARE(stored("default_margin_rate"), QStringLiteral("20"));
        QCOMPARE(host.shown(), 1);
    }

    void seal_is_copied_under_its_own_name()
    {
        const QString source = m_sandbox->path(QStringLiteral("stamp.JPG"));
        QImage stamp(40, 20, QImage::Format_RGB32);
        stamp.fill(Qt::red);
        QVERIFY(stamp.save(source, "JPG"));
        QFile source_file(source);
        QVERIFY(source_file.open(QIODevice::ReadOnly));
        const QByteArray source_bytes = source_file.readAll();
        Host host;
        SettingsActions actions(host, host.panel.get(), recording_prompts(), recording_choosers());

        // Cancelled: nothing.
        actions.on_settings_pick_seal_requested();
        QCOMPARE(m_dialog_titles, QStringList({QStringLiteral("印鑑画像を選択"),
                                               QStringLiteral("画像ファイル (*.png *.jpg *.jpeg)")}));
        QCOMPARE(host.shown(), 0);
        QCOMPARE(stored("seal_image_path"), QString());

        m_picked_file = source;
        actions.on_settings_pick_seal_requested();
        const QString copy = QDir(config::assets_dir()).filePath(QStringLiteral("seal.JPG"));
        QCOMPARE(stored("seal_image_path"), copy);
        QFile copied(copy);
        QVERIFY(copied.open(QIODevice::ReadOnly));
        QCOMPARE(copied.readAll(), source_bytes);
        copied.close();
        QCOMPARE(host.shown(), 1);

        // A file that cannot be read, and one with the seal's own name that is no image: a warning
        // each, and the stored seal and its file stay as they were.
        const QString not_an_image = m_sandbox->path(QStringLiteral("notes.JPG"));
        {
            QFile f(not_an_image);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("this is no picture");
        }
        const Message refusal{
            QStringLiteral("印鑑画像"),
            QStringLiteral("画像を読み込めませんでした。PNG または JPEG の画像ファイルを選択してください。")};
        for (const QString &picked : {m_sandbox->path(QStringLiteral("gone.png")), not_an_image}) {
            m_prompts->warnings.clear();
            m_picked_file = picked;
            actions.on_settings_pick_seal_requested();
            QCOMPARE(m_prompts->warnings, QList<Message>({refusal}));
            QCOMPARE(stored("seal_image_path"), copy);
            QVERIFY(copied.open(QIODevice::ReadOnly));
            QCOMPARE(copied.readAll(), source_bytes);
            copied.close();
            QCOMPARE(host.shown(), 1);
        }

        // Clearing forgets the setting and leaves the copy.
        actions.on_settings_clear_seal_requested();
        QCOMPARE(stored("seal_image_path"), QString());
        QVERIFY(QFile::exists(copy));
        QCOMPARE(host.shown(), 2);
        QCOMPARE(m_prompts->infos, QList<Message>());
    }

    void backup_folder_buttons()
    {
        Host host;
        SettingsActions actions(host, host.panel.get(), recording_prompts(), recording_choosers());
        actions.on_settings_pick_backup_dir_requested();
        QCOMPARE(m_dialog_titles, QStringList({QStringLiteral("バックアップの保存先フォルダを選択")}));
        QCOMPARE(host.shown(), 0);

        m_picked_folder = m_sandbox->path(QStringLiteral("共有/バックアップ"));
        actions.on_settings_pick_backup_dir_requested();
        QCOMPARE(stored("backup_dir"), m_picked_folder);
        QCOMPARE(host.shown(), 1);

        actions.on_settings_reset_backup_dir_requested();
        QCOMPARE(stored("backup_dir"), QString());
        QCOMPARE(host.shown(), 2);
        QCOMPARE(m_prompts->infos, QList<Message>());
        QCOMPARE(m_prompts->warnings, QList<Message>());
    }

    // The accounting names open in their own dialog; the page is shown anew only when they were saved.
    void accounting_names()
    {
        Host host;
        SettingsChoosers choosers = recording_choosers();
        int opened = 0;
        bool saved = false;
        choosers.edit_accounting_names = [&](QWidget *) {
            ++opened;
            return saved;
        };
        SettingsActions actions(host, host.panel.get(), recording_prompts(), choosers);
        actions.on_settings_accounting_names_requested();
        QCOMPARE(opened, 1);
        QCOMPARE(host.shown(), 0);
        saved = true;
        actions.on_settings_accounting_names_requested();
        QCOMPARE(opened, 2);
        QCOMPARE(host.shown(), 1);
        QVERIFY(m_prompts->warnings.isEmpty());
    }

    void dropbox_detection()
    {
        store(QStringLiteral("backup_dir"), QStringLiteral("/kept"));
        Host host;
        SettingsActions actions(host, host.panel.get(), recording_prompts(), recording_choosers());

        actions.on_settings_detect_dropbox_requested();
        QCOMPARE(m_prompts->warnings,
                 QList<Message>(
                     {{QStringLiteral("Dropboxが見つかりません"),
                       QStringLiteral("このPCにDropboxがインストールされていないか、検出できませんでした。\n"
                                      "「フォルダを選択」から手動で指定してください。")}}));
        QCOMPARE(stored("backup_dir"), QStringLiteral("/kept"));
        QCOMPARE(host.shown(), 0);

        // A file where the folder should go: refused, nothing changes.
        const QString blocker = m_sandbox->path(QStringLiteral("Dropbox"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        m_dropbox = blocker + QStringLiteral("/Orvane");
        actions.on_settings_detect_dropbox_requested();
        QCOMPARE(m_prompts->warnings.size(), 2);
        QCOMPARE(stored("backup_dir"), QStringLiteral("/kept"));
        QCOMPARE(host.shown(), 0);

        m_dropbox = m_sandbox->path(QStringLiteral("home/Dropbox/アプリ/Orvane"));
        actions.on_settings_detect_dropbox_requested();
        QVERIFY(QFileInfo(*m_dropbox).isDir());
        QCOMPARE(stored("backup_dir"), *m_dropbox);
        QCOMPARE(m_prompts->infos, QList<Message>({{QStringLiteral("検出しました"),
                                                    QStringLiteral("Dropboxフォルダを検出しました:\n%1\n\n"
                                                                   "以後のバックアップはここに保存されます。")
                                                        .arg(*m_dropbox)}}));
        QCOMPARE(host.shown(), 1);
    }

    // A theme chosen in the settings reaches at once every open screen (without a reload: the
    // page keeps what was typed there), the native widgets and a message box already open.
    void theme_reaches_every_open_screen()
    {
        store(QStringLiteral("theme"), QStringLiteral("dark"));
        MainWindow window(recording_prompts(), DocumentOutputHooks{});
        window.set_close_hook({});
        apply_app_theme(QStringLiteral("dark"), QStringLiteral("100"));
        QList<BrowserView *> views;
        for (const QString &key : {MainWindow::QUOTES, MainWindow::PRODUCTS, MainWindow::SETTINGS}) {
            window.open_screen(key);
            auto *view = qobject_cast<BrowserView *>(window.screen_page(key));
            QVERIFY(view);
            // The screen's own document, not the blank one it replaces.
            QTRY_VERIFY_WITH_TIMEOUT(
                run_script(view, QStringLiteral("location.protocol === 'orvane:' && document.readyState === "
                                                "'complete' && !!document.querySelector('style')"))
                    .toBool(),
                ENGINE_TIMEOUT_MS);
            run_script(view, QStringLiteral("window.samePage = true; true"));
            views << view;
        }
        QMessageBox open_box(QMessageBox::Information, QStringLiteral("t"), QStringLiteral("x"));
        open_box.setStyleSheet(message_box_style());
        open_box.show();

        const Palette &white = THEMES[QStringLiteral("white")];
        const QString bg = QStringLiteral("getComputedStyle(document.documentElement)"
                                          ".getPropertyValue('--bg').trim().toLowerCase()");
        QCOMPARE(run_script(views.first(), bg).toString(), THEMES[QStringLiteral("dark")].bg.toLower());
        for (BrowserView *view : std::as_const(views))
            QVERIFY2(run_script(view, QStringLiteral("window.samePage === true")).toBool(),
                     qPrintable(view->url().toString()));
        SettingsActions *actions = window.settings_actions();
        actions->on_settings_save_requested(
            to_json(page_form(QStringLiteral("white"), QStringLiteral("100"))));
        QCOMPARE(qApp->styleSheet(), build_app_stylesheet(QStringLiteral("white"), QStringLiteral("100")));
        QVERIFY(open_box.styleSheet().contains(white.surface));
        QCOMPARE(message_box_style(), open_box.styleSheet());
        for (BrowserView *view : std::as_const(views)) {
            if (view == window.screen_page(MainWindow::SETTINGS))
                continue; // rendered anew by the save itself
            QTRY_COMPARE_WITH_TIMEOUT(run_script(view, bg).toString(), white.bg.toLower(), ENGINE_TIMEOUT_MS);
            QVERIFY2(run_script(view, QStringLiteral("window.samePage === true")).toBool(),
                     qPrintable(view->url().toString()));
        }
        apply_app_theme(QStringLiteral("dark"), QStringLiteral("100"));
    }

    void page_in_the_window()
    {
        store(QStringLiteral("email_subject_template"), QStringLiteral("件名"));
        store(QStringLiteral("email_body_template"), QStringLiteral("本文"));
        MainWindow window(recording_prompts(), DocumentOutputHooks{});
        window.set_close_hook({});
        QVERIFY(window.has_screen(MainWindow::SETTINGS));
        QVERIFY(window.toolbar_item(MainWindow::SETTINGS)->isEnabled());
        window.open_screen(MainWindow::SETTINGS);
        auto *view = qobject_cast<BrowserView *>(window.screen_page(MainWindow::SETTINGS));
        QVERIFY(view);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(ENGINE_TIMEOUT_MS));
        // Focus events reach the page only in an active window.
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->setFocus();

        // The caret at the end of the body editor, then a chip, Enter, and a second chip at the
        // remembered place; Enter in the subject is swallowed; a paste into the subject lands at its end.
        run_script(
            view, QStringLiteral("window.oldPage = true;"
                                 "var b = document.getElementById('f-email_body_template'); b.focus();"
                                 "var r = document.createRange(); r.selectNodeContents(b); r.collapse(false);"
                                 "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); true"));
        run_script(view, QStringLiteral("document.getElementById('chip-mail-total').click(); true"));
        QCOMPARE(run_script(view, QStringLiteral("b.dispatchEvent(new KeyboardEvent('keydown',"
                                                 "{key: 'Enter', bubbles: true, cancelable: true}))"))
                     .toBool(),
                 false);
        run_script(view, QStringLiteral("document.getElementById('chip-mail-customer_name').click(); true"));
        QCOMPARE(run_script(
                     view, QStringLiteral("document.getElementById('f-email_subject_template').dispatchEvent("
                                          "new KeyboardEvent('keydown', {key: 'Enter', bubbles: true,"
                                          " cancelable: true}))"))
                     .toBool(),
                 false);
        run_script(view, QStringLiteral("var d = new DataTransfer(); d.setData('text/plain', 'A\\nB');"
                                        "document.getElementById('f-email_subject_template').dispatchEvent("
                                        "new ClipboardEvent('paste', {clipboardData: d, bubbles: true,"
                                        " cancelable: true})); true"));
        QCOMPARE(run_script(view, QStringLiteral("b.querySelector('.chip[data-key=\"total\"]').textContent"))
                     .toString(),
                 QStringLiteral("合計金額"));
        run_script(view, QStringLiteral("document.getElementById('f-default_margin_rate').value = '15';"
                                        "document.getElementById('f-company_name').value = ' 山田商店 ';"
                                        "document.getElementById('saveBtn').click(); true"));
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts->infos.size(), 1, ENGINE_TIMEOUT_MS);
        QCOMPARE(stored("email_body_template"), QStringLiteral("本文{total}\n{customer_name}"));
        QCOMPARE(stored("email_subject_template"), QStringLiteral("件名A\nB"));
        QCOMPARE(stored("company_name"), QStringLiteral("山田商店"));
        QCOMPARE(window.quote_panel()->margin_spin()->value(), 15.0);

        // The same tab shows the stored state again.
        QTRY_VERIFY_WITH_TIMEOUT(run_script(view, QStringLiteral("window.oldPage === undefined")).toBool(),
                                 ENGINE_TIMEOUT_MS);
        QCOMPARE(window.screen_page(MainWindow::SETTINGS), view);
        QCOMPARE(run_script(view, QStringLiteral("document.getElementById('f-default_margin_rate').value"))
                     .toString(),
                 QStringLiteral("15.0"));
        QVERIFY(m_prompts->warnings.isEmpty());
    }
    void typing_after_enter_before_a_chip()
    {
        store(QStringLiteral("email_body_template"), QStringLiteral("前{total}後"));
        MainWindow window(recording_prompts(), DocumentOutputHooks{});
        window.set_close_hook({});
        window.open_screen(MainWindow::SETTINGS);
        auto *view = qobject_cast<BrowserView *>(window.screen_page(MainWindow::SETTINGS));
        QVERIFY(view);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(ENGINE_TIMEOUT_MS));
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->setFocus();

        // The caret just in front of the chip, Enter, then text typed through the browser's own
        // editing (which is where the caret used to slip past the chip).
        run_script(view,
                   QStringLiteral("var b = document.getElementById('f-email_body_template'); b.focus();"
                                  "var chip = b.querySelector('.chip');"
                                  "var r = document.createRange(); r.setStartBefore(chip); r.collapse(true);"
                                  "var s = window.getSelection(); s.removeAllRanges(); s.addRange(r); true"));
        run_script(view, QStringLiteral("b.dispatchEvent(new KeyboardEvent('keydown',"
                                        "{key: 'Enter', bubbles: true, cancelable: true})); true"));
        QVERIFY(run_script(view, QStringLiteral("document.execCommand('insertText', false, 'xy')")).toBool());
        run_script(view, QStringLiteral("document.getElementById('saveBtn').click(); true"));
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts->infos.size(), 1, ENGINE_TIMEOUT_MS);
        QCOMPARE(stored("email_body_template"), QStringLiteral("前\nxy{total}後"));
        QVERIFY(m_prompts->warnings.isEmpty());
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    orvane::prepare_web_engine();
    QApplication app(argc, argv);
    TestSettingsActions test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settings_actions.moc"
