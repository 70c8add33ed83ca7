// Runs a script in a web view and waits for its value (browser tests only).
#pragma once

#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest/QTest>

namespace orvane::test {

// A script that gives no answer in time yields the text "(no answer)", which no assertion of an
// empty, false or missing result can mistake for a real answer.
inline QVariant run_script(QWebEngineView *view, const QString &script, int timeout_ms = 30'000)
{
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, timeout_ms))
        return QStringLiteral("(no answer)");
    return result;
}

} // namespace orvane::test
