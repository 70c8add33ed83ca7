// The whole way from a shop page to a PDF in the real window with the real browser engine: a page
// served on 127.0.0.1, its name and price captured into the quote panel, the line finished and
// saved from the preview, the record in the quote list, and its PDF opened from the list's menu.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "db/database.h"
#include "shell/main_window.h"
#include "quotes/quote_header_dialog.h"
#include "quotes/quote_panel.h"
#include "quotes/quote_preview_dialog.h"
#include "local_http_server.h"
#include "run_script.h"
#include "recording_prompts.h"
#include "testutil.h"
#include "widgets/widgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;
using orvane::test::run_script;

namespace {

constexpr int ENGINE_TIMEOUT_MS = 30'000;

// 見 and 月 are the characters a wrong PDF font turns into Kangxi radicals.
const QString PRODUCT_NAME = QStringLiteral("液晶モニター 27型 見本品 月末入荷");
const QString CUSTOMER_NAME = QStringLiteral("株式会社テスト商会");
const QString PROJECT_NAME = QStringLiteral("事務所PC更新");

const QByteArray SHOP_PAGE = QByteArrayLiteral(
    "<!DOCTYPE html><html lang=\"ja\"><head><meta charset=\"utf-8\"><title>商品詳細</title></head><body>"
    "<h1 id=\"name\">液晶モニター 27型 見本品 月末入荷</h1>"
    "<p id=\"price\">価格 1,800円</p>"
    "</body></html>");

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

    test::LocalHttpServer m_server;
    // Every box shown, in order; opening in the application never asks where to save (a save
    // dialog here is a fault), and no mail program opens.
    std::shared_ptr<test::RecordingPrompts> m_prompts = std::make_shared<test::RecordingPrompts>();

    DocumentOutputHooks recording_output_hooks()
    {
        DocumentOutputHooks hooks;
        hooks.ask_delivery_date = [](QWidget *, const QDate &) { return std::optional<QDate>(); };
        hooks.set_clipboard_text = [](const QString &) {};
        return hooks;
    }

    // Selects the element's text as the user would and returns what the engine reports selected.
    static QString select_element(BrowserView *view, const QString &id)
    {
        return run_script(view,
                          QStringLiteral("(function(){var r=document.createRange();"
                                         "r.selectNodeContents(document.getElementById('%1'));"
                                         "var s=window.getSelection();s.removeAllRanges();s.addRange(r);"
                                         "return s.toString();})()")
                              .arg(id))
            .toString();
    }

    // Chooses the view's context-menu item that sends the selection to the field with this suffix.
    static bool send_selection(BrowserView *view, const QString &selection, const QString &suffix)
    {
        QMenu menu;
        ContextTarget target;
        target.selected_text = selection;
        view->populate_context_menu(&menu, target);
        for (QAction *action : menu.actions()) {
            if (action->text().endsWith(suffix)) {
                action->trigger();
                return true;
            }
        }
        return false;
    }

    static QString body_text(BrowserView *view)
    {
        return run_script(view, QStringLiteral("document.body ? document.body.innerText : ''")).toString();
    }

    // Answers the header dialog the panel opens modally when addressee or subject is missing.
    void answer_header_dialog_later(bool &answered)
    {
        auto *answer = new QTimer(this);
        answer->setInterval(10);
        connect(answer, &QTimer::timeout, this, [answer, &answered] {
            auto *dialog = qobject_cast<QuoteHeaderDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            answer->stop();
            answer->deleteLater();
            dialog->customer_combo()->setEditText(CUSTOMER_NAME);
            dialog->project_edit()->setText(PROJECT_NAME);
            dialog->register_check()->setChecked(false);
            for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
                if (button->text() == QStringLiteral("次へ"))
                    button->click();
            }
            answered = true;
        });
        answer->start();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isListening());
        init_db();
        Settings settings = get_settings();
        settings[QStringLiteral("default_margin_rate")] = QStringLiteral("25");
        save_settings(settings);
    }

    void shop_page_to_saved_quote_to_pdf()
    {
        m_prompts->mail_opens = false;
        MainWindow window(m_prompts, recording_output_hooks());
        window.set_close_hook({});
        window.set_reference_file_chooser({});
        window.show();
        QuotePanel *panel = window.quote_panel();

        // The quote list opened first shows its empty row, and must follow the save by itself.
        QTest::mouseClick(window.toolbar_item(MainWindow::QUOTES), Qt::LeftButton);
        auto *list = qobject_cast<BrowserView *>(window.screen_page(MainWindow::QUOTES));
        QVERIFY(list);
        QTRY_VERIFY_WITH_TIMEOUT(body_text(list).contains(QStringLiteral("まだ登録がありません")),
                                 ENGINE_TIMEOUT_MS);

        // Capture from the shop page into the panel through the tab's context menu.
        m_server.set_page(QStringLiteral("/item/7"), SHOP_PAGE);
        const QUrl shop = m_server.url(QStringLiteral("/item/7"));
        BrowserView *tab = window.new_tab(shop);
        QSignalSpy shop_loaded(tab, &QWebEngineView::loadFinished);
        QVERIFY(shop_loaded.wait(ENGINE_TIMEOUT_MS));
        QVERIFY(shop_loaded.last().at(0).toBool());
        QCOMPARE(window.current_browser(), tab);

        panel->round_unit_spin()->setValue(100);
        QVERIFY(
            send_selection(tab, select_element(tab, QStringLiteral("name")), QStringLiteral("を商品名欄へ")));
        QCOMPARE(panel->product_name_edit()->text(), PRODUCT_NAME);
        QVERIFY(
            send_selection(tab, select_element(tab, QStringLiteral("price")), QStringLiteral("を価格欄へ")));
        QCOMPARE(panel->cost_spin()->value(), 1800.0);
        // 1,800 + 25 %, up to the next 100.
        QCOMPARE(panel->sale_spin()->value(), 2300.0);
        panel->add_button()->click();
        QCOMPARE(panel->get_items().size(), std::size_t(1));
        QCOMPARE(panel->get_items().at(0).source_url, shop.toString());

        // Finishing asks for addressee and subject, then opens the preview.
        bool header_answered = false;
        answer_header_dialog_later(header_answered);
        panel->finish_button()->click();
        QVERIFY(header_answered);
        QuotePreviewDialog *preview = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((preview = panel->findChild<QuotePreviewDialog *>()) != nullptr, 5000);
        QVERIFY(preview->rendered_html().contains(PRODUCT_NAME));
        QVERIFY(preview->rendered_html().contains(CUSTOMER_NAME.toHtmlEscaped()));

        QSignalSpy list_reloaded(list, &QWebEngineView::loadFinished);
        preview->save_button()->click();
        QVERIFY(preview->is_saved());
        QVERIFY(preview->quote_id().has_value());
        const std::int64_t quote_id = *preview->quote_id();
        QCOMPARE(m_prompts->all.size(), 1);
        QCOMPARE(m_prompts->all.at(0).title, QStringLiteral("保存完了"));
        QCOMPARE(m_prompts->all.at(0).text, QStringLiteral("見積を保存しました。"));
        // The panel is ready for the next record; the stored one holds the captured line.
        QVERIFY(panel->get_items().empty());
        QVERIFY(!window.quote_actions()->current_quote_id());
        const std::optional<Quote> stored = get_quote(quote_id);
        QVERIFY(stored);
        QCOMPARE(stored->customer_name, CUSTOMER_NAME);
        QCOMPARE(stored->project_name, PROJECT_NAME);
        QCOMPARE(stored->document_type, QStringLiteral("見積書"));
        preview->close();

        // The open list got the new rows in place, without a reload: 2,300 + 10 % tax.
        const QString row_script = QStringLiteral("(function(){var r=document.querySelector('tbody "
                                                  "tr[data-id]'); return r ? r.innerText : '';})()");
        QTRY_VERIFY_WITH_TIMEOUT(run_script(list, row_script).toString().contains(CUSTOMER_NAME),
                                 ENGINE_TIMEOUT_MS);
        QCOMPARE(list_reloaded.count(), 0);
        QCOMPARE(window.screen_page(MainWindow::QUOTES), list);
        const QString row = run_script(list, row_script).toString();
        QVERIFY2(row.contains(CUSTOMER_NAME), qPrintable(row));
        QVERIFY2(row.contains(PROJECT_NAME), qPrintable(row));
        QVERIFY2(row.contains(QStringLiteral("2,530円")), qPrintable(row));
        QVERIFY(!body_text(list).contains(QStringLiteral("まだ登録がありません")));

        // The row's PDF menu, as the user clicks it: "アプリ内で開く" sends quote-pdf-open.
        const int tabs_before = window.tab_bar()->count();
        QCOMPARE(run_script(
                     list, QStringLiteral("(function(){"
                                          "var t=document.querySelector('.menu-trigger[data-menu=\"pdfMenu\"]"
                                          "[data-id=\"%1\"]');if(!t)return false;t.click();"
                                          "var i=document.querySelector('#pdfMenu "
                                          "[data-menu-action=\"quote-pdf-open\"]');"
                                          "if(!i)return false;i.click();return true;})()")
                               .arg(quote_id))
                     .toBool(),
                 true);
        QTRY_COMPARE_WITH_TIMEOUT(window.tab_bar()->count(), tabs_before + 1, ENGINE_TIMEOUT_MS);
        BrowserView *pdf_tab = window.current_browser();
        QVERIFY(pdf_tab && pdf_tab != list);
        QVERIFY(pdf_tab->url().isLocalFile());
        const QString pdf_path = pdf_tab->url().toLocalFile();
        QVERIFY2(pdf_path.endsWith(QStringLiteral(".pdf")), qPrintable(pdf_path));
        // A PDF opened for viewing goes to the temporary folder, never through the save dialog.
        QCOMPARE(QFileInfo(pdf_path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QVERIFY(m_prompts->save_starts.isEmpty());
        QCOMPARE(m_prompts->all.size(), 1);

        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"),
                        {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf_path, QStringLiteral("-")});
        QVERIFY(pdftotext.waitForFinished(ENGINE_TIMEOUT_MS));
        QCOMPARE(pdftotext.exitCode(), 0);
        const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        QVERIFY2(text.contains(PRODUCT_NAME), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("2,530")), qPrintable(text));
        QVERIFY2(text.contains(CUSTOMER_NAME), qPrintable(text));
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    // The PDFs opened for viewing land in the temporary folder: the sandbox's own.
    QDir(sandbox.root()).mkpath(QStringLiteral("tmp"));
    qputenv("TMPDIR", sandbox.path(QStringLiteral("tmp")).toUtf8());
    orvane::prepare_web_engine();
    QApplication app(argc, argv);
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_end_to_end.moc"
