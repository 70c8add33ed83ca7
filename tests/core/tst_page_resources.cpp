// The page scripts and style sheets compiled into the program: every script is valid JavaScript,
// every style sheet has balanced blocks, and the reader keeps what it read.
#include "screens/page_resources.h"

#include <QDir>
#include <QJSEngine>
#include <QtTest/QtTest>
#include <stdexcept>

using namespace orvane;

class TestPageResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void files_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList names = QDir(QStringLiteral(":/orvane/pages")).entryList(QDir::Files, QDir::Name);
        // The screens read these; a file lost from the resources would only show as a blank page.
        for (const char *expected :
             {"settings_page.js", "settings_page.css", "product_page.js", "product_page.css", "start_page.js",
              "start_page.css", "excel_viewer.js", "excel_viewer.css", "web_theme.css"})
            QVERIFY2(names.contains(QLatin1String(expected)), expected);
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name;
    }
    void files()
    {
        QFETCH(QString, name);
        const QString &text = page_resource(name);
        QVERIFY(!text.trimmed().isEmpty());
        // Read once, then the same text.
        QCOMPARE(&page_resource(name), &text);
        if (name.endsWith(u".js")) {
            // Wrapped in a function the script is compiled but not run, so the data the renderer
            // writes in front of it need not exist.
            QJSEngine engine;
            const QJSValue result =
                engine.evaluate(QStringLiteral("(function () {\n") + text + QStringLiteral("\n})"));
            QVERIFY2(!result.isError(), qPrintable(result.toString()));
            QVERIFY(result.isCallable());
        } else {
            QVERIFY(name.endsWith(u".css"));
            int depth = 0;
            for (QChar c : text) {
                depth += c == u'{' ? 1 : c == u'}' ? -1 : 0;
                QVERIFY2(depth >= 0, "a closing brace without its block");
            }
            QCOMPARE(depth, 0);
            QVERIFY(!text.contains(u'<')); // the text sits inside a style element
        }
    }

    void missing_name_throws()
    {
        QVERIFY_THROWS_EXCEPTION(std::logic_error, page_resource(QStringLiteral("no_such_page.js")));
    }
};

QTEST_GUILESS_MAIN(TestPageResources)
#include "tst_page_resources.moc"
