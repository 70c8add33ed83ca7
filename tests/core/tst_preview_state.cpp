// The preview's state without a window: the edited line following moves and deletions, the line
// form applied, and the total adjustment from its plan to its undo.
#include "documents/preview_state.h"

#include <QtTest/QTest>

using namespace orvane;

namespace {

LineItem line(const QString &name, double price, std::int64_t quantity = 1)
{
    LineItem item;
    item.product_name = name;
    item.sale_price = price;
    item.quantity = quantity;
    item.source_url = QStringLiteral("https://shop.example/") + name;
    item.margin_rate = 25;
    return item;
}

PreviewState state_of(std::vector<LineItem> items, const TaxRounding &rounding = std::nullopt)
{
    QuoteDocument doc;
    doc.customer_name = QStringLiteral("山田商事");
    doc.created_at = QStringLiteral("2026-04-01T00:00:00");
    doc.tax_rounding = rounding;
    return PreviewState(doc, std::move(items));
}

QStringList names(const PreviewState &state)
{
    QStringList out;
    for (const LineItem &item : state.items())
        out << item.product_name;
    return out;
}

PreviewLineForm form(const QString &name, double price, std::int64_t quantity = 1)
{
    PreviewLineForm f;
    f.name = name;
    f.price = price;
    f.quantity = quantity;
    return f;
}

} // namespace

class TestPreviewState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The line loaded into the form stays the same line whatever moves or goes around it.
    void edited_line_follows_data()
    {
        QTest::addColumn<QString>("action"); // "up", "down" or "delete" of row
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("editing"); // -1: editing ended
        QTest::newRow("edited line moves up") << QStringLiteral("up") << 1 << QStringList{"B", "A", "C"} << 0;
        QTest::newRow("line above moves down")
            << QStringLiteral("down") << 0 << QStringList{"B", "A", "C"} << 0;
        QTest::newRow("first cannot move up") << QStringLiteral("up") << 0 << QStringList{"A", "B", "C"} << 1;
        QTest::newRow("last cannot move down")
            << QStringLiteral("down") << 2 << QStringList{"A", "B", "C"} << 1;
        QTest::newRow("line above deleted") << QStringLiteral("delete") << 0 << QStringList{"B", "C"} << 0;
        QTest::newRow("line below deleted") << QStringLiteral("delete") << 2 << QStringList{"A", "B"} << 1;
        QTest::newRow("edited line deleted") << QStringLiteral("delete") << 1 << QStringList{"A", "C"} << -1;
    }
    void edited_line_follows()
    {
        QFETCH(QString, action);
        QFETCH(int, row);
        QFETCH(QStringList, after);
        QFETCH(int, editing);
        PreviewState state = state_of(
            {line(QStringLiteral("A"), 100), line(QStringLiteral("B"), 200), line(QStringLiteral("C"), 300)});
        state.begin_editing(1);
        if (action == QLatin1String("delete"))
            QCOMPARE(state.remove(row), editing < 0);
        else
            QCOMPARE(state.move(row, action == QLatin1String("up") ? -1 : 1).has_value(),
                     after != QStringList({"A", "B", "C"}));
        QCOMPARE(names(state), after);
        QCOMPARE(state.editing_index(), editing < 0 ? std::nullopt : std::optional<int>(editing));
        if (editing >= 0) {
            state.apply_form(form(QStringLiteral("B2"), 250));
            QCOMPARE(state.line(editing).product_name, QStringLiteral("B2"));
            // The fields the form does not show stay with the line.
            QCOMPARE(state.line(editing).source_url, QStringLiteral("https://shop.example/B"));
            QCOMPARE(state.line(editing).margin_rate, 25.0);
        }
    }

    void added_line_is_a_fixed_price_line()
    {
        PreviewState state = state_of({line(QStringLiteral("A"), 1000)});
        PreviewLineForm f = form(QStringLiteral(" 出張費 "), 5000, 2);
        f.cost = 1200;
        f.stock_id = 7;
        state.apply_form(f);
        const LineItem &added = state.line(1);
        QCOMPARE(added.product_name, QStringLiteral("出張費"));
        QCOMPARE(added.unit, QStringLiteral("件"));
        QCOMPARE(added.unit_price, 1200.0);
        QCOMPARE(added.quantity, std::int64_t(2));
        QCOMPARE(added.round_mode, QStringLiteral("none"));
        QCOMPARE(added.round_unit, std::int64_t(1));
        QCOMPARE(added.margin_rate, 0.0);
        QVERIFY(added.source_url.isEmpty());
        QCOMPARE(added.inventory_mirror_id, std::optional<std::int64_t>(7));
        QVERIFY(!state.can_undo());
    }

    void fit_without_a_change()
    {
        PreviewState state = state_of({line(QStringLiteral("A"), 1000)});
        QCOMPARE(state.fit_total(0, std::nullopt).kind, PreviewFitOutcome::Kind::NotPositive);
        const PreviewFitOutcome there = state.fit_total(1100, std::nullopt);
        QCOMPARE(there.kind, PreviewFitOutcome::Kind::AlreadyThere);
        QCOMPARE(there.current_total, 1100.0);
        LineItem inclusive = line(QStringLiteral("B"), 1100);
        inclusive.tax_included = true;
        PreviewState nothing = state_of({inclusive, line(QStringLiteral("値引き"), -100)});
        QCOMPARE(nothing.fit_total(5000, std::nullopt).kind, PreviewFitOutcome::Kind::NotFound);
        QCOMPARE(state.rounding_switches(), 0);
        QCOMPARE(state.items().size(), std::size_t(1));
    }

    // A discount waits for the form; applied it can be undone, rounding switch and all.
    void discount_then_undo_data()
    {
        QTest::addColumn<qint64>("target");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("note");
        QTest::newRow("exact in the current mode")
            << qint64(1105) << QStringLiteral("") << QStringLiteral("");
        QTest::newRow("exact with a switch")
            << qint64(1106) << QStringLiteral("round")
            << QStringLiteral("消費税の端数処理を「四捨五入」に切り替えます。");
    }
    void discount_then_undo()
    {
        QFETCH(qint64, target);
        QFETCH(QString, mode);
        QFETCH(QString, note);
        PreviewState state = state_of({line(QStringLiteral("A"), 2000)});
        const PreviewFitOutcome outcome = state.fit_total(target, std::nullopt);
        QCOMPARE(outcome.kind, PreviewFitOutcome::Kind::Discount);
        QCOMPARE(outcome.price, -995.0);
        QCOMPARE(outcome.note, note);
        // Nothing changes until the form is applied.
        QCOMPARE(state.items().size(), std::size_t(1));
        QCOMPARE(state.rounding_switches(), 0);

        state.set_pending_adjustment(outcome.pending_mode, outcome.note);
        QVERIFY(state.is_adjust_pending());
        QCOMPARE(*state.total_preview_text(outcome.price, 1),
                 QStringLiteral("この項目を追加すると、税込み合計は %1円（今は 2,200円）")
                         .arg(target == 1105 ? QStringLiteral("1,105") : QStringLiteral("1,106")) +
                     (note.isEmpty() ? QString() : QLatin1Char('\n') + note));
        PreviewLineForm discount = form(QStringLiteral("値引き"), outcome.price);
        discount.unit = QStringLiteral("式");
        state.apply_form(discount);
        state.drop_pending_adjustment();
        QCOMPARE(state.current_total(), std::optional<double>(double(target)));
        QCOMPARE(state.tax_rounding(), mode.isEmpty() ? TaxRounding() : TaxRounding(mode));
        QCOMPARE(state.rounding_switches(), mode.isEmpty() ? 0 : 1);
        QVERIFY(state.can_undo());

        QVERIFY(!state.undo_adjustment());
        QCOMPARE(names(state), QStringList{"A"});
        QCOMPARE(state.tax_rounding(), TaxRounding());
        QCOMPARE(state.rounding_switches(), mode.isEmpty() ? 0 : 2);
        QVERIFY(!state.can_undo());
    }

    void rounding_switch_alone_applies_at_once()
    {
        PreviewState state = state_of({line(QStringLiteral("A"), 1001)});
        QCOMPARE(state.fit_total(1102, std::nullopt).kind, PreviewFitOutcome::Kind::ModeSwitched);
        QCOMPARE(state.tax_rounding(), TaxRounding(QStringLiteral("ceil")));
        QCOMPARE(state.rounding_switches(), 1);
        QVERIFY(state.current_total_text().endsWith(QStringLiteral("　（消費税の端数処理：切り上げ）")));
        QVERIFY(state.can_undo());
        state.undo_adjustment();
        QCOMPARE(state.tax_rounding(), TaxRounding());
        QCOMPARE(state.current_total_text(), QStringLiteral("今の税込み合計：1,101円"));
    }

    // A raise replaces the line; the undo puts the very line back that was there.
    void raise_then_undo()
    {
        PreviewState state = state_of({line(QStringLiteral("A"), 1000), line(QStringLiteral("B"), 500)});
        const PreviewState::Line original = state.lines()[1];
        const PreviewFitOutcome outcome = state.fit_total(2000, std::nullopt);
        QCOMPARE(outcome.kind, PreviewFitOutcome::Kind::Raise);
        QCOMPARE(outcome.row, 1);
        QCOMPARE(outcome.note, QStringLiteral("「B」の単価を 500円 → 818円 に上げます。"));
        state.begin_editing(outcome.row);
        state.set_pending_adjustment(outcome.pending_mode, outcome.note);
        state.apply_form(form(QStringLiteral("B"), outcome.price));
        state.drop_pending_adjustment();
        QCOMPARE(state.line(1).sale_price, 818.0);
        QCOMPARE(state.current_total(), std::optional<double>(2000.0));

        // Loaded into the form again and then undone: the form is to be cleared.
        state.begin_editing(1);
        QVERIFY(state.undo_adjustment());
        QVERIFY(!state.editing_index());
        QCOMPARE(state.lines()[1], original);
    }

    // A line changed by hand after the adjustment is no longer the adjustment's: nothing to undo.
    void changed_adjustment_line_is_forgotten()
    {
        PreviewState state = state_of({line(QStringLiteral("A"), 2000)});
        const PreviewFitOutcome outcome = state.fit_total(1105, std::nullopt);
        state.set_pending_adjustment(outcome.pending_mode, outcome.note);
        state.apply_form(form(QStringLiteral("値引き"), outcome.price));
        state.drop_pending_adjustment();
        QVERIFY(state.can_undo());
        state.begin_editing(1);
        state.apply_form(form(QStringLiteral("値引き"), -500));
        QVERIFY(!state.can_undo());
    }

    void saved_as_takes_the_stored_number()
    {
        QuoteDocument doc;
        doc.document_type = DOCUMENT_TYPE_INVOICE;
        doc.issued_at = QStringLiteral("2026-04-01T00:00:00");
        doc.quote_id = 5;
        PreviewState state(doc, {line(QStringLiteral("A"), 100)}, {8, 9});
        QCOMPARE(state.records_replaced(), (QList<std::int64_t>{8, 9, 5}));
        state.saved_as(12, QStringLiteral("2026-04-03T00:00:00"));
        QCOMPARE(state.quote_id(), std::optional<std::int64_t>(12));
        QCOMPARE(state.date(), QStringLiteral("2026-04-03T00:00:00"));
        QCOMPARE(state.document().issued_at, QStringLiteral("2026-04-03T00:00:00"));
        QCOMPARE(state.records_replaced(), QList<std::int64_t>{12});
    }
};

QTEST_GUILESS_MAIN(TestPreviewState)
#include "tst_preview_state.moc"
