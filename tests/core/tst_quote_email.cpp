// The mail text of a document, the template rules it shares with the fax cover, the fax cover
// page itself and the proposed delivery date.
#include "db/database.h"
#include "documents/delivery_date.h"
#include "documents/fax_cover.h"
#include "documents/pdf_writer.h"
#include "documents/quote_email.h"
#include "documents/quote_render.h"
#include "errors.h"
#include "testutil.h"

#include <QElapsedTimer>
#include <QTextDocument>
#include <QtTest/QTest>

using namespace orvane;

namespace {

const TemplateValues VALUES =
    template_values(QStringLiteral("山田商事"), QStringLiteral("PC入替"), QStringLiteral("見積書"),
                    QStringLiteral("20261006-12"), QStringLiteral("12,345円"));

LineItem line(double sale_price, std::int64_t quantity = 1)
{
    LineItem item;
    item.product_name = QStringLiteral("品");
    item.sale_price = sale_price;
    item.quantity = quantity;
    return item;
}

Quote stored_quote()
{
    Quote quote;
    quote.id = 12;
    quote.customer_name = QStringLiteral("山田商事");
    quote.project_name = QStringLiteral("PC入替");
    quote.created_at = QStringLiteral("2026-10-06T10:00:00");
    quote.issued_at = QStringLiteral("2026-10-20T09:00:00");
    return quote;
}

QStringList cover_lines(const QString &html)
{
    QTextDocument doc;
    prepare_document(doc, html);
    return doc.toPlainText().replace(QChar::Nbsp, u' ').replace(QChar::LineSeparator, u'\n').split(u'\n');
}

} // namespace

class TestQuoteEmail : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fill_template_rules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("filled"); // null: cannot be filled
        QTest::newRow("no placeholder") << QStringLiteral("こんにちは") << QStringLiteral("こんにちは");
        QTest::newRow("empty") << QString() << QStringLiteral("");
        QTest::newRow("all five")
            << QStringLiteral("{customer_name}/{project_name}/{document_type}/{quote_number}/{total}")
            << QStringLiteral("山田商事/PC入替/見積書/20261006-12/12,345円");
        QTest::newRow("same twice") << QStringLiteral("{total}{total}") << QStringLiteral("12,345円12,345円");
        QTest::newRow("literal braces")
            << QStringLiteral("【{{重要}}】{project_name}") << QStringLiteral("【{重要}】PC入替");
        QTest::newRow("escaped placeholder")
            << QStringLiteral("{{customer_name}}") << QStringLiteral("{customer_name}");
        QTest::newRow("brace around value")
            << QStringLiteral("{{{customer_name}}}") << QStringLiteral("{山田商事}");
        QTest::newRow("closing then opening") << QStringLiteral("}}{{") << QStringLiteral("}{");
        QTest::newRow("unknown name") << QStringLiteral("{customer_name} {foo}") << QString();
        QTest::newRow("positional empty") << QStringLiteral("{} 様") << QString();
        QTest::newRow("positional index") << QStringLiteral("{0} 様") << QString();
        QTest::newRow("format spec") << QStringLiteral("{total:>10}") << QString();
        QTest::newRow("attribute") << QStringLiteral("{customer_name.upper}") << QString();
        QTest::newRow("spaces inside") << QStringLiteral("{ customer_name }") << QString();
        QTest::newRow("lone opening") << QStringLiteral("合計 {total") << QString();
        QTest::newRow("lone closing") << QStringLiteral("合計 total}") << QString();
        QTest::newRow("triple opening") << QStringLiteral("{{{total") << QString();
        QTest::newRow("nested") << QStringLiteral("{cust{total}omer}") << QString();
    }

    void fill_template_rules()
    {
        QFETCH(QString, text);
        QFETCH(QString, filled);
        const std::optional<QString> result = fill_template(text, VALUES);
        if (filled.isNull()) {
            QVERIFY2(!result, qPrintable(result.value_or(QString())));
        } else {
            QVERIFY(result);
            QCOMPARE(*result, filled);
        }
    }

    void pair_falls_back_to_typed_text()
    {
        const QString subject = QStringLiteral("{document_type}のご送付 {{至急}}");
        const QString body = QStringLiteral("{customer_name} 様\n{担当者} 様");
        QCOMPARE(fill_template_pair(subject, body, VALUES), std::make_pair(subject, body));
        QCOMPARE(fill_template_pair(body, subject, VALUES), std::make_pair(body, subject));
        QCOMPARE(fill_template_pair(subject, QStringLiteral("{customer_name} 様"), VALUES),
                 std::make_pair(QStringLiteral("見積書のご送付 {至急}"), QStringLiteral("山田商事 様")));
    }

    void bad_input_never_fails_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("100,000 characters") << QString(100000, u'あ');
        QTest::newRow("100,000 opening braces") << QString(100000, u'{');
        QTest::newRow("99,999 opening braces") << QString(99999, u'{');
        QTest::newRow("many unclosed fields") << QStringLiteral("{total").repeated(20000);
        QTest::newRow("many fields") << QStringLiteral("{total}").repeated(20000);
        QTest::newRow("control characters")
            << QStringLiteral("\x01\x02{total}\x1b[31m\x7f\t\r\n") + QChar(u'\0');
        QTest::newRow("lone surrogates")
            << (QString(QChar(0xD800)) + QStringLiteral("{total}") + QChar(0xDC00));
        QTest::newRow("surrogate in a name") << (QStringLiteral("{total") + QChar(0xD83D) + u'}');
        QTest::newRow("unbalanced mix") << QStringLiteral("}{}{{}}}{{{");
    }

    void bad_input_never_fails()
    {
        QFETCH(QString, text);
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> filled = fill_template(text, VALUES);
        const auto pair = fill_template_pair(text, QStringLiteral("{total}"), VALUES);
        // A result either way; unfillable text comes back untouched.
        if (!filled)
            QCOMPARE(pair.first, text);
        else
            QCOMPARE(pair.first, *filled);
        QVERIFY2(timer.elapsed() < 5000, "template filling must stay linear");
    }

    void mail_text_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("subject_template");
        QTest::addColumn<QString>("body_template");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        const QString default_body =
            QStringLiteral("山田商事 様\n\nお世話になっております。\n%1をお送りいたします。\n"
                           "ご確認のほど、よろしくお願いいたします。");
        QTest::newRow("default quote")
            << QStringLiteral("見積書") << QString() << QString()
            << QStringLiteral("見積書のご送付（PC入替）") << default_body.arg(QStringLiteral("見積書"));
        QTest::newRow("default delivery note")
            << QStringLiteral("納品書") << QString() << QString()
            << QStringLiteral("納品書のご送付（PC入替）") << default_body.arg(QStringLiteral("納品書"));
        QTest::newRow("quote number from created_at")
            << QStringLiteral("見積書") << QStringLiteral("No.{quote_number} {total}")
            << QStringLiteral("{{}}") << QStringLiteral("No.20261006-12 13,750円") << QStringLiteral("{}");
        QTest::newRow("invoice number from issued_at")
            << QStringLiteral("請求書") << QStringLiteral("No.{quote_number}")
            << QStringLiteral("{document_type}") << QStringLiteral("No.20261020-12")
            << QStringLiteral("請求書");
        QTest::newRow("delivery note number from issued_at")
            << QStringLiteral("納品書") << QStringLiteral("No.{quote_number}") << QStringLiteral("x")
            << QStringLiteral("No.20261020-12") << QStringLiteral("x");
        QTest::newRow("unknown placeholder: both as typed")
            << QStringLiteral("見積書") << QStringLiteral("{document_type}送付")
            << QStringLiteral("{customer_name} 様 {担当}") << QStringLiteral("{document_type}送付")
            << QStringLiteral("{customer_name} 様 {担当}");
    }

    void mail_text()
    {
        QFETCH(QString, type);
        QFETCH(QString, subject_template);
        QFETCH(QString, body_template);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        Quote quote = stored_quote();
        quote.document_type = type;
        const Settings settings{{QStringLiteral("email_subject_template"), subject_template},
                                {QStringLiteral("email_body_template"), body_template}};
        // 12,500 without tax; 1,250 tax.
        const QuoteEmail mail = build_quote_email(quote, {line(5000, 2), line(2500)}, settings, std::nullopt);
        QCOMPARE(mail.subject, subject);
        QCOMPARE(mail.body, body);
        QCOMPARE(mail.to, QString());
    }

    void mail_uses_tax_rounding_and_today_for_unsaved()
    {
        Quote quote = stored_quote();
        quote.tax_rounding = QStringLiteral("ceil");
        quote.created_at.clear();
        const Settings settings{
            {QStringLiteral("email_subject_template"), QStringLiteral("{quote_number} {total}")}};
        // 1,005 × 0.1 = 100.5: ceil gives 101.
        const QuoteEmail mail = build_quote_email(quote, {line(1005)}, settings, std::nullopt);
        QCOMPARE(mail.subject,
                 QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("-1 1,106円"));
    }

    // The mail's total is the document's: at the rates of its own date (a quote's creation, an
    // invoice's issue), here across a change of the standard rate on 2026-10-10.
    void mail_total_at_the_rates_of_the_document_date()
    {
        set_active_tax_rates(TaxRates({{TaxClass::Standard, 10, QDate(2019, 10, 1)},
                                       {TaxClass::Reduced, 8, QDate(2019, 10, 1)},
                                       {TaxClass::Standard, 12, QDate(2026, 10, 10)}}));
        const Settings settings{{QStringLiteral("email_subject_template"), QStringLiteral("{total}")}};
        Quote quote = stored_quote(); // created 2026-10-06, issued 2026-10-20
        const QString as_quote = build_quote_email(quote, {line(12500)}, settings, std::nullopt).subject;
        quote.document_type = QStringLiteral("請求書");
        const QString as_invoice = build_quote_email(quote, {line(12500)}, settings, std::nullopt).subject;
        set_active_tax_rates(TaxRates::seeded());
        QCOMPARE(as_quote, QStringLiteral("13,750円"));
        QCOMPARE(as_invoice, QStringLiteral("14,000円"));
    }

    void mail_recipient_from_customer_record()
    {
        test::Sandbox sandbox;
        init_db();
        Customer customer;
        customer.name = QStringLiteral("山田商事（マスタ）");
        customer.email = QStringLiteral("yamada@example.jp");
        const std::int64_t id = create_customer(customer);

        Quote quote = stored_quote();
        quote.customer_id = id;
        QuoteEmail mail = build_quote_email(quote, {line(1000)});
        QCOMPARE(mail.to, QStringLiteral("yamada@example.jp"));
        // The stored name of the quote is greeted, not the master's.
        QVERIFY(mail.body.startsWith(QStringLiteral("山田商事 様\n")));

        // Settings are read afresh at every call.
        Settings settings = get_settings();
        settings[QStringLiteral("email_subject_template")] = QStringLiteral("件名 {total}");
        save_settings(settings);
        QCOMPARE(build_quote_email(quote, {line(1000)}).subject, QStringLiteral("件名 1,100円"));

        delete_customer(id);
        mail = build_quote_email(quote, {line(1000)});
        QCOMPARE(mail.to, QString());
        quote.customer_id.reset();
        QCOMPARE(build_quote_email(quote, {line(1000)}).to, QString());
    }

    void fax_geometry_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("sender");
        QTest::newRow("A4 at 96 dpi") << 793 << 79 << 635 << 318 << 317;
        QTest::newRow("1000 px") << 1000 << 100 << 800 << 400 << 400;
        QTest::newRow("PDF page rect") << 767 << 77 << 613 << 306 << 307;
        QTest::newRow("half margin to even") << 785 << 78 << 629 << 314 << 315;
    }

    void fax_geometry()
    {
        QFETCH(int, width);
        QFETCH(int, margin);
        QFETCH(int, content);
        QFETCH(int, address);
        QFETCH(int, sender);
        const FaxCoverGeometry g = fax_cover_geometry(width);
        QCOMPARE(g.margin, margin);
        QCOMPARE(g.content_width, content);
        QCOMPARE(g.address_column, address);
        QCOMPARE(g.sender_column, sender);

        FaxCoverInput input;
        input.page_width_px = width;
        const QString html = render_fax_cover_html(input, {});
        QVERIFY(html.contains(QStringLiteral("<table align=\"center\" width=\"%1\"").arg(content)));
        QVERIFY(html.contains(
            QStringLiteral("<td width=\"%1\" valign=\"top\" style=\"padding-right:16px;\">").arg(address)));
        QVERIFY(html.contains(QStringLiteral("<td width=\"%1\" valign=\"top\">").arg(sender)));
    }

    void fax_cover_addressee_data()
    {
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("fax");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("contact and fax")
            << QStringLiteral("  佐藤 花子 ") << QStringLiteral(" 03-1111-2222 ")
            << QStringList{QStringLiteral("<山田>商事 御中"), QStringLiteral("佐藤 花子 様"),
                           QStringLiteral("FAX: 03-1111-2222"), QStringLiteral("差出人")};
        QTest::newRow("no contact") << QStringLiteral("   ") << QString()
                                    << QStringList{QStringLiteral("<山田>商事 様"), QStringLiteral("差出人")};
    }

    void fax_cover_addressee()
    {
        QFETCH(QString, contact);
        QFETCH(QString, fax);
        QFETCH(QStringList, lines);
        FaxCoverInput input;
        input.customer_name = QStringLiteral("<山田>商事");
        input.contact_name = contact;
        input.fax_number = fax;
        const QStringList shown = cover_lines(render_fax_cover_html(input, {}));
        const qsizetype start = shown.indexOf(QStringLiteral("宛先"));
        QVERIFY(start >= 0);
        QCOMPARE(shown.mid(start + 1, lines.size()), lines);
    }

    void fax_cover_content()
    {
        const Settings settings{
            {QStringLiteral("company_name"), QStringLiteral("オルヴェイン & Co.")},
            {QStringLiteral("company_phone"), QStringLiteral("03-0000-0000")},
            {QStringLiteral("company_email"), QStringLiteral("a@example.jp")},
            {QStringLiteral("fax_cover_subject_template"), QStringLiteral("{document_type} {quote_number}")},
            {QStringLiteral("fax_cover_message_template"),
             QStringLiteral("合計 {total} です。\n<ご確認>ください。")}};
        FaxCoverInput input;
        input.customer_name = QStringLiteral("山田商事");
        input.document_type = QStringLiteral("請求書");
        input.body_page_count = 2;
        input.quote_number = QStringLiteral("20261020-12");
        input.total = QStringLiteral("12,345円");
        const QStringList shown = cover_lines(render_fax_cover_html(input, settings));
        const QString text = shown.join(u'\n');
        for (const QString &want :
             {QStringLiteral("FAX送信状"),
              QStringLiteral("送信日：") + format_document_date(QDate::currentDate()),
              QStringLiteral("差出人\nオルヴェイン & Co.\nTEL: 03-0000-0000\na@example.jp"),
              QStringLiteral("件名\n請求書 20261020-12"), QStringLiteral("枚数\n本状を含め全3枚"),
              QStringLiteral("合計 12,345円 です。\n<ご確認>ください。\n以上"), QStringLiteral("敬具\n記"),
              // The full-width spaces of the letter survive Qt's white-space folding.
              QStringLiteral("拝啓　貴社ますますご清栄のこととお喜び申し上げます。"),
              QStringLiteral("\n　さて、下記の通り書類をFAXにて送付いたしますので、")})
            QVERIFY2(text.contains(want), qPrintable(want + QStringLiteral(" not in\n") + text));
    }

    void fax_cover_defaults()
    {
        FaxCoverInput input;
        input.customer_name = QStringLiteral("山田商事");
        input.project_name = QStringLiteral("PC入替");
        input.document_type = QStringLiteral("見積書");
        const QString text = cover_lines(render_fax_cover_html(input, {})).join(u'\n');
        QVERIFY(text.contains(QStringLiteral("件名\n見積書のご送付（PC入替）")));
        QVERIFY(text.contains(
            QStringLiteral("下記のとおりFAXいたします。\nご査収のほど、よろしくお願い申し上げます。")));
        QVERIFY(text.contains(QStringLiteral("本状を含め全2枚")));
        // No sender lines: a non-breaking space keeps the column.
        QVERIFY(render_fax_cover_html(input, {}).contains(QStringLiteral("差出人</div><div>&nbsp;</div>")));

        // An unfillable message leaves subject and message as typed.
        const Settings typed{{QStringLiteral("fax_cover_message_template"), QStringLiteral("{宛名} 宛")}};
        const QString raw = cover_lines(render_fax_cover_html(input, typed)).join(u'\n');
        QVERIFY(raw.contains(QStringLiteral("件名\n{document_type}のご送付（{project_name}）")));
        QVERIFY(raw.contains(QStringLiteral("{宛名} 宛")));
    }

    void delivery_date_default_data()
    {
        QTest::addColumn<QString>("issued_at");
        QTest::addColumn<QString>("remembered"); // null: nothing remembered
        QTest::addColumn<QDate>("expected");
        const QDate today = QDate::currentDate();
        QTest::newRow("issue date") << QStringLiteral("2026-04-10T09:00:00") << QString()
                                    << QDate(2026, 4, 10);
        QTest::newRow("remembered wins")
            << QStringLiteral("2026-04-10") << QStringLiteral("2026-04-15") << QDate(2026, 4, 15);
        QTest::newRow("bad remembered skipped")
            << QStringLiteral("2026-04-10") << QStringLiteral("2026-02-30") << QDate(2026, 4, 10);
        QTest::newRow("remembered with time is not a date")
            << QStringLiteral("2026-04-10") << QStringLiteral("2026-04-15T00:00") << QDate(2026, 4, 10);
        QTest::newRow("nothing readable") << QStringLiteral("10.04.2026") << QStringLiteral("x") << today;
        QTest::newRow("empty") << QString() << QString() << today;
        QTest::newRow("full-width digits") << QStringLiteral("２０２６-０４-１０") << QString() << today;
    }

    void delivery_date_default()
    {
        QFETCH(QString, issued_at);
        QFETCH(QString, remembered);
        QFETCH(QDate, expected);
        const std::optional<QString> memo =
            remembered.isNull() ? std::nullopt : std::optional<QString>(remembered);
        QCOMPARE(default_delivery_date(issued_at, memo), expected);
    }
};

QTEST_MAIN(TestQuoteEmail)
#include "tst_quote_email.moc"
