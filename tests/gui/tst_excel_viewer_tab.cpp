// Reference files in a tab: a workbook becomes a page of its sheets in a new tab named after the
// file, a PDF goes to the engine's viewer, an unreadable file gives the warning and no tab.
#include "browser/app_scheme.h"
#include "browser/browser_view.h"
#include "shell/excel_viewer_tab.h"
#include "shell/main_window.h"
#include "testutil.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabBar>
#include <QtTest/QtTest>
#include <xlsxwriter.h>

using namespace orvane;

class TestExcelViewerTab : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_workbook;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_workbook = m_dir.filePath(QStringLiteral("仕入表.xlsx"));
        lxw_workbook *wb = workbook_new(m_workbook.toUtf8().constData());
        QVERIFY(wb);
        lxw_worksheet *sheet = workbook_add_worksheet(wb, "価格");
        worksheet_write_string(sheet, 0, 0, "SSD 1TB", nullptr);
        worksheet_write_number(sheet, 0, 1, 12800.0, nullptr);
        QCOMPARE(workbook_close(wb), LXW_NO_ERROR);
    }

    void routes_by_kind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("kind"); // index of the ReferenceFile alternative
        QTest::newRow("pdf lower") << "a.pdf" << QByteArray("%PDF-1.4") << 0;
        QTest::newRow("pdf upper") << "B.PDF" << QByteArray() << 0;
        QTest::newRow("renamed xls") << "old.xlsx" << QByteArray("\xD0\xCF\x11\xE0 not a zip") << 2;
        QTest::newRow("missing") << "gone.xlsm" << QByteArray() << 2;
    }

    void routes_by_kind()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, kind);
        const QString path = m_dir.filePath(name);
        if (!content.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        const ReferenceFile result = load_reference_file(path);
        QCOMPARE(int(result.index()), kind);
        if (const auto *error = std::get_if<ReferenceFileError>(&result)) {
            QCOMPARE(error->title, QStringLiteral("読み込みエラー"));
            const QString head = QStringLiteral("ファイルを読み込めませんでした:\n") +
                                 QDir::toNativeSeparators(path) + QStringLiteral("\n\n");
            const QString tail = QStringLiteral(
                "\n\n※古い形式（.xls）には対応していません。.xlsx/.xlsm/.pdfのみ読み込めます。");
            QVERIFY(error->text.startsWith(head));
            QVERIFY(error->text.endsWith(tail));
            // The reader's own reason sits between the path and the note.
            QVERIFY(error->text.size() > head.size() + tail.size());
        }
        if (const auto *pdf = std::get_if<PdfFile>(&result))
            QCOMPARE(pdf->path, path);
    }

    void workbook_opens_in_new_tab()
    {
        MainWindow window;
        window.set_close_hook({});
        window.set_reference_file_chooser([this](QWidget *) { return m_workbook; });
        window.open_reference_file();
        QCOMPARE(window.tab_bar()->count(), 2);
        QCOMPARE(window.tab_bar()->tabText(1), QStringLiteral("仕入表.xlsx"));
        auto *view = window.current_browser();
        QVERIFY(view && view != window.start_page_view());
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(30'000));
        QVERIFY(is_app_url(view->url()));
        QString text;
        view->page()->toPlainText([&text](const QString &t) { text = t; });
        QTRY_VERIFY_WITH_TIMEOUT(text.contains(QStringLiteral("12800")), 30'000);
        QVERIFY(text.contains(QStringLiteral("SSD 1TB")));
    }

    void unreadable_file_opens_no_tab()
    {
        MainWindow window;
        window.set_close_hook({});
        const QString path = m_dir.filePath(QStringLiteral("broken.xlsx"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("plain text");
        file.close();
        window.open_reference_file_path(path);
        QCOMPARE(window.tab_bar()->count(), 1);
    }

    void pdf_opens_in_the_engine_viewer()
    {
        const QString path = m_dir.filePath(QStringLiteral("見積書.pdf"));
        {
            QPdfWriter writer(path);
            QPainter painter(&writer);
            painter.drawText(100, 100, QStringLiteral("PDF"));
        }
        MainWindow window;
        window.set_close_hook({});
        window.open_pdf_in_tab(path);
        QCOMPARE(window.tab_bar()->count(), 2);
        BrowserView *view = window.current_browser();
        QCOMPARE(view->url(), QUrl::fromLocalFile(path));
        // Shown in the tab, not handed to a download.
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        QVERIFY(loaded.wait(30'000));
        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(view->url(), QUrl::fromLocalFile(path));
    }
};

int main(int argc, char **argv)
{
    orvane::test::Sandbox sandbox;
    orvane::prepare_web_engine();
    QApplication app(argc, argv);
    TestExcelViewerTab test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_excel_viewer_tab.moc"
