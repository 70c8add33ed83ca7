// The page actions' router: the strict reading of an argument in its action's form, handlers that
// run one event-loop turn later, and actions that no handler takes (unknown ones, and those of
// screens not built yet) dropped; wiring mistakes refused when a handler registers.
#include "shell/page_router.h"

#include <QCoreApplication>
#include <QSet>
#include <QtTest/QtTest>
#include <memory>
#include <stdexcept>

using namespace orvane;

namespace {

// "action(argument)", an id pair's two ids joined by a comma; "-" for an action that was dropped.
QString describe(const std::optional<PageAction> &action)
{
    // An empty optional means the parse was refused. A bare "-" cannot be mistaken for an accepted
    // action, because those end in a pair of parentheses.
    if (!action)
        return QStringLiteral("-");
    // Stays empty when the argument holds none of the three types tested below, which is how a
    // placeholder action comes out as "quote-new()".
    QString argument;
    // get_if gives a null pointer when the variant holds another type, so exactly one branch, or
    // none, fills the text.
    if (const int *id = std::get_if<int>(&action->argument))
        argument = QString::number(*id);
    else if (const QString *text = std::get_if<QString>(&action->argument))
        argument = *text;
    else if (const IdPair *ids = std::get_if<IdPair>(&action->argument))
        argument = QStringLiteral("%1,%2").arg(ids->first).arg(ids->second);
    return action->name + QLatin1Char('(') + argument + QLatin1Char(')');
}

// A controller with one handler of each argument form, recording its calls.
class Recorder : public QObject
{
public:
    // Shared by the two methods here and by the lambdas of the routing test, so calls of every
    // form land in one list and their order can be compared.
    QStringList calls;
    // Registered by member pointer, which needs no Q_OBJECT in this class.
    void on_edit(int slot) { calls << QStringLiteral("edit(%1)").arg(slot); }
    void on_open(const QString &name) { calls << QStringLiteral("open(%1)").arg(name); }
};

} // namespace

// Each private slot is run by QtTest as a test of its own, except the one ending in _data, which
// supplies rows to the slot of the same name. Every test that routes builds its own router, so no
// registration carries over.
class TestPageRouter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives an action, its raw argument and the text that describe() must produce, "-"
    // standing for a refusal. Most rows use quote-delete for ids and inventory-resolve-candidate
    // for pairs, so one rule varies at a time.
    void reads_arguments_strictly_data()
    {
        // The column names must match the names fetched in reads_arguments_strictly().
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        // An id: decimal digits with an optional minus, nothing else.
        QTest::newRow("id") << "quote-delete"
                            << "42"
                            << "quote-delete(42)";
        QTest::newRow("negative id") << "inventory-dismiss"
                                     << "-3"
                                     << "inventory-dismiss(-3)";
        QTest::newRow("zero") << "edit"
                              << "0"
                              << "edit(0)";
        QTest::newRow("plus sign") << "quote-delete"
                                   << "+4"
                                   << "-";
        // QString::toInt() skips surrounding whitespace, so a reader relying on it alone would
        // accept this row and the next.
        QTest::newRow("leading space") << "quote-delete"
                                       << " 4"
                                       << "-";
        QTest::newRow("trailing space") << "quote-delete"
                                        << "4 "
                                        << "-";
        QTest::newRow("letters after digits") << "quote-delete"
                                              << "4x"
                                              << "-";
        // Read in base 10, the x is a stray letter; detecting the base from the prefix would
        // wrongly give 16.
        QTest::newRow("hex") << "quote-delete"
                             << "0x10"
                             << "-";
        QTest::newRow("decimal point") << "quote-delete"
                                       << "1.0"
                                       << "-";
        // Here the argument itself is a minus sign with no digit after it, while the expected "-"
        // is the mark of a refusal.
        QTest::newRow("minus alone") << "quote-delete"
                                     << "-"
                                     << "-";
        QTest::newRow("two minus signs") << "quote-delete"
                                         << "--3"
                                         << "-";
        // These characters count as digits for QChar::isDigit(), so the reader has to test for 0
        // to 9 itself.
        QTest::newRow("full-width digits") << "quote-delete"
                                           << "４２"
                                           << "-";
        // One more than the largest 32-bit int: the value must be refused, not wrapped round to
        // -2147483648. The next row holds the last value that fits.
        QTest::newRow("beyond int") << "quote-delete"
                                    << "2147483648"
                                    << "-";
        QTest::newRow("largest int") << "quote-delete"
                                     << "2147483647"
                                     << "quote-delete(2147483647)";
        QTest::newRow("empty") << "quote-delete"
                               << ""
                               << "-";
        // An id pair: only the first colon splits.
        QTest::newRow("pair") << "inventory-resolve-candidate"
                              << "12:345"
                              << "inventory-resolve-candidate(12,345)";
        // Each half follows the id rule by itself, so each may carry its own minus.
        QTest::newRow("negative pair") << "inventory-resolve-candidate"
                                       << "-1:-2"
                                       << "inventory-resolve-candidate(-1,-2)";
        // The split gives "12" and "34:5"; the second half is no id, and that drops the whole
        // pair.
        QTest::newRow("pair with a second colon") << "inventory-resolve-candidate"
                                                  << "12:34:5"
                                                  << "-";
        QTest::newRow("pair without a colon") << "inventory-resolve-candidate"
                                              << "12"
                                              << "-";
        // A missing half is refused, not read as 0.
        QTest::newRow("pair missing its first") << "inventory-resolve-candidate"
                                                << ":5"
                                                << "-";
        QTest::newRow("pair missing its second") << "inventory-resolve-candidate"
                                                 << "5:"
                                                 << "-";
        QTest::newRow("pair with a space") << "inventory-resolve-candidate"
                                           << "1: 2"
                                           << "-";
        // Text is taken as it is, colons and all.
        QTest::newRow("url") << "open-url"
                             << "https://shop.example/a?b=c:d"
                             << "open-url(https://shop.example/a?b=c:d)";
        // The list is not checked here: the empty entry between the commas reaches the handler
        // unchanged.
        QTest::newRow("ids") << "quote-merge"
                             << "3,,1"
                             << "quote-merge(3,,1)";
        QTest::newRow("json") << "settings-save"
                              << "{\"k\":\"a:b\"}"
                              << "settings-save({\"k\":\"a:b\"})";
        // The placeholder's value is ignored, but some argument must be there.
        QTest::newRow("placeholder") << "quote-new"
                                     << "1"
                                     << "quote-new()";
        // The same result as for "1": the value is not kept, so the parentheses are empty.
        QTest::newRow("other placeholder") << "quote-new"
                                           << "x"
                                           << "quote-new()";
        QTest::newRow("no placeholder") << "quote-new"
                                        << ""
                                        << "-";
        // Only the table's actions, spelled exactly.
        QTest::newRow("unknown action") << "no-such-action"
                                        << "1"
                                        << "-";
        QTest::newRow("other letter case") << "Quote-Delete"
                                           << "4"
                                           << "-";
        QTest::newRow("empty action") << ""
                                      << "1"
                                      << "-";
        // Parsing needs only the table, not a handler, so this action is accepted here; dropping
        // it for want of a handler is left to dispatch().
        QTest::newRow("screen not built yet") << "sales-unmatch"
                                              << "-7"
                                              << "sales-unmatch(-7)";
    }
    void reads_arguments_strictly()
    {
        QFETCH(QString, action);
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        // Comparing text instead of the optional itself lets a failing row print both the action
        // and its argument.
        QCOMPARE(describe(parse_page_action(action, argument)), expected);
    }

    void table_lists_each_action_once()
    {
        const QStringList names = page_action_names();
        // A set keeps one copy of each name, so any duplicate makes it smaller than the list.
        QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), names.size());
        for (const QString &name : names)
            QVERIFY2(page_action_form(name).has_value(), qPrintable(name));
        // Shows that the lookup can fail, without which the loop above would prove nothing.
        QVERIFY(!page_action_form(QStringLiteral("no-such-action")));
    }

    // Each handler gets its argument in its form, in the order sent, and only once the event loop
    // has turned; actions nobody registered for do nothing.
    void routes_to_handlers_one_turn_later()
    {
        PageRouter router;
        Recorder recorder;
        QStringList &calls = recorder.calls;
        router.add(QStringLiteral("quote-new"), &recorder,
                   [&calls] { calls << QStringLiteral("quote-new()"); });
        router.add(QStringLiteral("edit"), &recorder, &Recorder::on_edit);
        router.add(QStringLiteral("open"), &recorder, &Recorder::on_open);
        // The pair arrives as two separate ints, in the order they were written: "12:345" calls
        // this with 12 and 345.
        router.add(QStringLiteral("inventory-resolve-candidate"), &recorder,
                   [&calls](int purchase, int line) {
                       calls << QStringLiteral("candidate(%1,%2)").arg(purchase).arg(line);
                   });
        QVERIFY(router.has_route(QStringLiteral("edit")));
        // A listed action has no route until a handler is added for it.
        QVERIFY(!router.has_route(QStringLiteral("sales-refresh")));

        // Seven messages, of which four reach a handler; the refused ones sit between good ones to
        // show that they do not disturb the order.
        const QList<std::pair<QString, QString>> messages = {
            {QStringLiteral("edit"), QStringLiteral("3")},
            {QStringLiteral("sales-refresh"), QStringLiteral("1")}, // listed, but no handler
            {QStringLiteral("no-such-action"), QStringLiteral("1")},
            {QStringLiteral("edit"), QStringLiteral("3x")},
            {QStringLiteral("inventory-resolve-candidate"), QStringLiteral("12:345")},
            {QStringLiteral("open"), QStringLiteral("products")},
            {QStringLiteral("quote-new"), QStringLiteral("1")},
        };
        for (const auto &[action, argument] : messages) {
            // "no-such-action" and "3x" stop here, since dispatch() takes only a parsed action.
            if (const std::optional<PageAction> parsed = parse_page_action(action, argument))
                router.dispatch(*parsed);
        }
        // A value built by hand in the wrong form is dropped too.
        router.dispatch(PageAction{QStringLiteral("edit"), QStringLiteral("3")});
        // An int where "open" takes text, the reverse of the line above. Neither passed through
        // the parser, so dispatch() has to compare the argument's type with the form itself.
        router.dispatch(PageAction{QStringLiteral("open"), 5});
        // No event has been processed yet, so a handler called directly from dispatch() would show
        // up here.
        QVERIFY(calls.isEmpty());

        // Runs the event loop until four calls have arrived or the time limit passes. The further
        // turn after it gives any surplus call the chance to appear before the full comparison.
        QTRY_COMPARE(calls.size(), 4);
        QCoreApplication::processEvents();
        QCOMPARE(calls, (QStringList{QStringLiteral("edit(3)"), QStringLiteral("candidate(12,345)"),
                                     QStringLiteral("open(products)"), QStringLiteral("quote-new()")}));
    }

    // A controller gone before its turn takes its calls with it.
    void handler_of_a_destroyed_receiver_does_not_run()
    {
        PageRouter router;
        int runs = 0;
        // Held by pointer so that it can be destroyed in the middle of the test, while the router
        // lives on.
        auto receiver = std::make_unique<QObject>();
        router.add(QStringLiteral("quote-delete"), receiver.get(), [&runs](int) { ++runs; });
        router.dispatch(*parse_page_action(QStringLiteral("quote-delete"), QStringLiteral("1")));
        // The first call is still waiting at this point. The second is dispatched after the
        // receiver has gone, so both cases are covered by the single count at the end.
        receiver.reset();
        QCoreApplication::processEvents();
        router.dispatch(*parse_page_action(QStringLiteral("quote-delete"), QStringLiteral("2")));
        QCoreApplication::processEvents();
        QCOMPARE(runs, 0);
    }

    void refuses_wiring_mistakes()
    {
        PageRouter router;
        QObject receiver;
        const auto none = [] {};
        const auto with_id = [](int) {};
        // Not in the table.
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 router.add(QStringLiteral("quote-frobnicate"), &receiver, none));
        // A handler of another form than the table's.
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 router.add(QStringLiteral("quote-new"), &receiver, with_id));
        // One int is not enough for a pair, whose handler takes two.
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error, router.add(QStringLiteral("inventory-resolve-candidate"), &receiver, with_id));
        QVERIFY_THROWS_EXCEPTION(std::logic_error, router.add(QStringLiteral("open"), &receiver, [](int) {}));
        // Without a receiver.
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 router.add(QStringLiteral("quote-delete"), nullptr, with_id));
        // A second handler for one action.
        router.add(QStringLiteral("quote-delete"), &receiver, with_id);
        // The registration just above succeeded, so this identical one can only be refused as a
        // duplicate.
        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 router.add(QStringLiteral("quote-delete"), &receiver, with_id));
        // The refused attempts left no route behind, not even for the names that are in the table.
        QCOMPARE(router.routed_actions(), QStringList{QStringLiteral("quote-delete")});
    }
};

// Creates a QCoreApplication, enough for the event loop these tests turn, so they run without a
// display.
QTEST_GUILESS_MAIN(TestPageRouter)
#include "tst_page_router.moc"
