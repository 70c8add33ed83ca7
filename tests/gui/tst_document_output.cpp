// Document output against a real database: every PDF action writes a real file (read back with
// pdfinfo / pdftotext), the fax cover adds one page and copies the fax number, delivery notes are
// numbered by the issue date and ask for their date every time, the mail carries the filled
// templates, and a failed write is reported as a failure.
#include "archive/archive_output.h"
#include "archive/archive_search.h"
#include "archive/archive_store.h"
#include "db/database.h"
#include "quotes/document_output.h"
#include "recording_prompts.h"
#include "recording_screens.h"
#include "testutil.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest/QtTest>
#include <memory>

using namespace orvane;

namespace {

using Message = test::Shown;

using Mail = test::Mail;

class Host : public test::RecordingScreens
{
public:
    QStringList opened() const { return texts(QStringLiteral("pdf")); }
};

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

int page_count(const QString &path)
{
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(run(QStringLiteral("pdfinfo"), {path})).captured(1).toInt();
}

QString pdf_text(const QString &path)
{
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

QByteArray read_all(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool is_pdf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}

} // namespace

class TestDocumentOutput : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::Sandbox> m_sandbox;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<DocumentOutput> m_output;
    // The save dialog answers save_answer; empty cancels.
    std::shared_ptr<test::RecordingPrompts> m_prompts;
    QList<QDate> m_proposed_dates;
    std::optional<QDate> m_date_answer;
    QStringList m_clipboard;
    std::int64_t m_invoice = 0;
    std::int64_t m_customer = 0;

    QString tmp() const { return m_sandbox->path(QStringLiteral("tmp")); }
    QString number() const { return QStringLiteral("20260210-%1").arg(m_invoice); }

private Q_SLOTS:
    void init()
    {
        m_sandbox = std::make_unique<test::Sandbox>();
        QDir().mkpath(tmp());
        qputenv("TMPDIR", tmp().toUtf8()); // the "temporary folder" PDFs are opened from
        init_db();
        Settings settings = get_settings();
        settings.insert(QStringLiteral("email_subject_template"),
                        QStringLiteral("{document_type} {quote_number}（{project_name}）"));
        settings.insert(QStringLiteral("email_body_template"),
                        QStringLiteral("{customer_name} 様\n合計 {total}"));
        save_settings(settings);

        Customer customer;
        customer.name = QStringLiteral("山田商事");
        customer.contact_name = QStringLiteral("山田太郎");
        customer.fax = QStringLiteral("  03-1111-2222 ");
        customer.email = QStringLiteral("yamada@example.jp");
        m_customer = create_customer(customer);
        m_invoice = create_quote(QStringLiteral("山田商事"), QStringLiteral("PC入替"), m_customer, {},
                                 QStringLiteral("2026-02-01T09:00:00"), DOCUMENT_TYPE_INVOICE,
                                 QStringLiteral("2026-02-10T15:00:00"));
        LineItem item;
        item.product_name = QStringLiteral("ノートPC");
        item.unit_price = 80000;
        item.quantity = 2;
        item.sale_price = 100000;
        add_quote_item(m_invoice, item);

        m_prompts = std::make_shared<test::RecordingPrompts>();
        m_proposed_dates.clear();
        m_date_answer.reset();
        m_clipboard.clear();

        DocumentOutputHooks hooks;
        hooks.ask_delivery_date = [this](QWidget *, const QDate &proposed) {
            m_proposed_dates << proposed;
            return m_date_answer;
        };
        hooks.set_clipboard_text = [this](const QString &text) { m_clipboard << text; };
        m_host = std::make_unique<Host>();
        m_output = std::make_unique<DocumentOutput>(*m_host, m_prompts, hooks);
    }

    void cleanup()
    {
        m_output.reset();
        m_host.reset();
        qunsetenv("TMPDIR");
        m_sandbox.reset();
    }

    void save_open_and_fax()
    {
        // Saved under a chosen name, proposed in the save folder under the default name.
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("chosen.pdf"));
        m_output->on_quote_pdf_requested(int(m_invoice));
        QCOMPARE(m_prompts->save_starts.size(), 1);
        QVERIFY(m_prompts->save_starts[0].endsWith(
            QStringLiteral("/山田商事_PC入替_請求書_%1.pdf").arg(number())));
        QVERIFY(is_pdf(m_prompts->save_answer));
        QCOMPARE(m_prompts->infos.size(), 1);
        QCOMPARE(m_prompts->infos[0].title, QStringLiteral("出力完了"));
        QCOMPARE(m_prompts->infos[0].text, QStringLiteral("PDFを保存しました:\n") + m_prompts->save_answer);
        const QString text = pdf_text(m_prompts->save_answer);
        QVERIFY2(text.contains(QStringLiteral("ノートPC")), qPrintable(text));
        QVERIFY(text.contains(number()));
        const int body_pages = page_count(m_prompts->save_answer);
        QVERIFY(body_pages >= 1);

        // Opened in the application: the temporary folder, the same file each time, a tab each time.
        m_output->on_quote_pdf_open_requested(int(m_invoice));
        m_output->on_quote_pdf_open_requested(int(m_invoice));
        const QString temp_path = tmp() + QStringLiteral("/山田商事_PC入替_請求書_%1.pdf").arg(number());
        QCOMPARE(m_host->opened(), (QStringList{temp_path, temp_path}));
        QVERIFY(is_pdf(temp_path));
        QCOMPARE(m_prompts->infos.size(), 1);

        // With the fax cover: one page more, the fax number to the clipboard with its box.
        m_output->on_quote_pdf_fax_requested(int(m_invoice));
        const QString fax_path =
            tmp() + QStringLiteral("/山田商事_PC入替_請求書_%1_FAX送付状付き.pdf").arg(number());
        QCOMPARE(m_host->opened().last(), fax_path);
        QCOMPARE(page_count(fax_path), body_pages + 1);
        const QString cover = pdf_text(fax_path);
        QVERIFY(cover.contains(QStringLiteral("山田太郎")));
        QVERIFY(cover.contains(QStringLiteral("03-1111-2222")));
        QCOMPARE(m_clipboard, QStringList{QStringLiteral("03-1111-2222")});
        QCOMPARE(m_prompts->infos.last().title, QStringLiteral("FAX番号をコピーしました"));
        QCOMPARE(
            m_prompts->infos.last().text,
            QStringLiteral(
                "顧客マスタ登録のFAX番号「03-1111-2222」をクリップボードにコピーしました。\n"
                "送付状にも記載しています。印刷時にFAXドライバ／FAXソフトの宛先欄へ貼り付けてください。"));

        // Cancelling the save dialog writes and shows nothing; a missing record does nothing.
        m_prompts->save_answer.clear();
        const int infos = m_prompts->infos.size();
        m_output->on_quote_pdf_requested(int(m_invoice));
        m_output->on_quote_pdf_open_requested(9999);
        QCOMPARE(m_prompts->infos.size(), infos);
        QCOMPARE(m_host->opened().size(), 3);
        QVERIFY(m_prompts->warnings.isEmpty());
    }

    void fax_without_customer()
    {
        delete_customer(m_customer);
        m_output->on_quote_pdf_fax_requested(int(m_invoice));
        QCOMPARE(m_host->opened().size(), 1);
        QVERIFY(is_pdf(m_host->opened()[0]));
        QVERIFY(m_clipboard.isEmpty());
        QVERIFY(m_prompts->infos.isEmpty());
        QVERIFY(!pdf_text(m_host->opened()[0]).contains(QStringLiteral("山田太郎")));
    }

    void delivery_notes_ask_each_time()
    {
        // Cancelled: nothing written, nothing shown.
        m_output->on_quote_dn_open_requested(int(m_invoice));
        QCOMPARE(m_proposed_dates, QList<QDate>{QDate(2026, 2, 10)}); // the issue date
        QVERIFY(m_host->opened().isEmpty());
        QVERIFY(!m_output->remembered_delivery_date(m_invoice));

        m_date_answer = QDate(2026, 2, 15);
        m_output->on_quote_dn_open_requested(int(m_invoice));
        const QString dn = tmp() + QStringLiteral("/山田商事_PC入替_納品書_%1.pdf").arg(number());
        QCOMPARE(m_host->opened(), QStringList{dn});
        const QString text = pdf_text(dn);
        QVERIFY2(text.contains(QStringLiteral("納品書")), qPrintable(text));
        QVERIFY(text.contains(number()));
        QVERIFY(text.contains(QStringLiteral("2026年02月15日")));

        // Asked again, proposing the date chosen last for this record.
        m_date_answer = QDate(2026, 2, 16);
        m_output->on_quote_dn_fax_requested(int(m_invoice));
        QCOMPARE(m_proposed_dates.last(), QDate(2026, 2, 15));
        QCOMPARE(m_host->opened().last(),
                 tmp() + QStringLiteral("/山田商事_PC入替_納品書_%1_FAX送付状付き.pdf").arg(number()));
        QCOMPARE(m_clipboard.size(), 1);

        m_prompts->save_answer = m_sandbox->path(QStringLiteral("dn.pdf"));
        m_output->on_quote_dn_requested(int(m_invoice));
        QCOMPARE(m_proposed_dates.size(), 4);
        QCOMPARE(m_proposed_dates.last(), QDate(2026, 2, 16));
        QVERIFY(m_prompts->save_starts.last().endsWith(QStringLiteral("_納品書_%1.pdf").arg(number())));
        QVERIFY(is_pdf(m_prompts->save_answer));
        QCOMPARE(m_prompts->infos.last().text,
                 QStringLiteral("納品書のPDFを保存しました:\n") + m_prompts->save_answer);
        QCOMPARE(m_output->remembered_delivery_date(m_invoice),
                 std::optional<QString>(QStringLiteral("2026-02-16")));
        // Nothing of it reaches the database.
        QCOMPARE(get_quote(m_invoice)->document_type, DOCUMENT_TYPE_INVOICE);
    }

    void mail_handoff()
    {
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("mail.pdf"));
        m_output->on_quote_pdf_email_requested(int(m_invoice));
        QVERIFY(is_pdf(m_prompts->save_answer));
        QCOMPARE(m_prompts->mails.size(), 1);
        QCOMPARE(m_prompts->mails[0].to, QStringLiteral("yamada@example.jp"));
        QCOMPARE(m_prompts->mails[0].subject, QStringLiteral("請求書 %1（PC入替）").arg(number()));
        QCOMPARE(m_prompts->mails[0].body, QStringLiteral("山田商事 様\n合計 220,000円"));
        QCOMPARE(m_prompts->infos.last().title, QStringLiteral("メールを準備しました"));
        QCOMPARE(m_prompts->infos.last().text,
                 QStringLiteral(
                     "PDFを保存しました:\n%1\n\n既定のメールソフトで新規メールを開きました。mailto:の仕様上、"
                     "PDFの添付は自動では行われないため、開いたメールに上記PDFを手動で添付してください。")
                     .arg(m_prompts->save_answer));

        // The delivery note's mail names the delivery note; a mail program that does not open
        // leaves the PDF saved and says so.
        m_prompts->mail_opens = false;
        m_date_answer = QDate(2026, 2, 20);
        m_output->on_quote_dn_email_requested(int(m_invoice));
        QCOMPARE(m_prompts->mails.last().subject, QStringLiteral("納品書 %1（PC入替）").arg(number()));
        QCOMPARE(m_prompts->warnings.size(), 1);
        QCOMPARE(m_prompts->warnings[0].title, QStringLiteral("メールソフトを開けませんでした"));
        QCOMPARE(m_prompts->warnings[0].text,
                 QStringLiteral("PDFは保存されました:\n%1\n\n既定のメールソフトを開けなかったため、"
                                "メールはお使いのメールソフトからご自身で作成してください。"
                                "\n\n以下をコピーしてお使いください。\n宛先: %2\n件名: %3\n\n%4")
                     .arg(m_prompts->save_answer, m_prompts->mails.last().to, m_prompts->mails.last().subject,
                          m_prompts->mails.last().body));

        // Cancelled at the save dialog: no mail.
        m_prompts->save_answer.clear();
        m_output->on_quote_pdf_email_requested(int(m_invoice));
        QCOMPARE(m_prompts->mails.size(), 2);
    }

    void what_leaves_is_archived()
    {
        // Mailed, mailed again unchanged, edited and mailed: two versions, and what each mail
        // attached is byte for byte the file kept.
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("mail.pdf"));
        m_output->on_quote_pdf_email_requested(int(m_invoice));
        const QByteArray first = read_all(m_prompts->save_answer);
        m_output->on_quote_pdf_email_requested(int(m_invoice));
        QCOMPARE(read_all(m_prompts->save_answer), first);
        LineItem extra;
        extra.product_name = QStringLiteral("設定作業");
        extra.sale_price = 5000;
        add_quote_item(m_invoice, extra);
        m_output->on_quote_pdf_email_requested(int(m_invoice));
        // Viewing alone keeps nothing; the fax with its cover is kept as its own file.
        m_output->on_quote_pdf_open_requested(int(m_invoice));
        m_output->on_quote_pdf_fax_requested(int(m_invoice));

        SQLite::Database db = get_connection();
        ArchiveQuery q = parse_archive_query(QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28"),
                                             QStringLiteral("200000"), QStringLiteral("300000"),
                                             QStringLiteral("山田"), {}, {});
        const ArchiveSearchResult found = search_archive(db, q);
        QCOMPARE(found.hits.size(), size_t(3));
        // Newest first within the day: the fax of the edited document, its mail, the first mail.
        QCOMPARE(found.hits[2].file.total, 220000);
        QCOMPARE(found.hits[2].file.version, 1);
        QCOMPARE(found.hits[1].file.total, 225500);
        QCOMPARE(found.hits[1].file.version, 2);
        QCOMPARE(found.hits[2].methods, QStringLiteral("メール"));
        QVERIFY(found.hits[2].replaced);
        QCOMPARE(read_all(archive_file_path(archive_root(), found.hits[2].file.file_name)), first);
        QCOMPARE(archive_events_of(db, found.hits[2].file.id).front().recipient,
                 QStringLiteral("yamada@example.jp"));
        QCOMPARE(archive_events_of(db, found.hits[2].file.id).size(), size_t(3)); // two mails, then replaced
        QCOMPARE(found.hits[2].file.document_type, DOCUMENT_TYPE_INVOICE);
        QCOMPARE(found.hits[2].file.number, number());
        QCOMPARE(found.hits[0].methods, QStringLiteral("FAX"));
    }

    void receipts_are_archived_as_receipts()
    {
        Receipt receipt;
        receipt.id = m_invoice; // the same number as the invoice, in its own source
        receipt.number = QStringLiteral("R-2026-00001");
        receipt.invoice_id = m_invoice;
        receipt.amount = 220000;
        receipt.addressee = QStringLiteral("山田商事");
        receipt.received_on = QStringLiteral("2026-02-20");
        receipt.breakdown = {{QStringLiteral("10%"), 200000, 20000}};
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("receipt.pdf"));
        m_output->email_receipt(receipt);
        QCOMPARE(m_prompts->mails.size(), 1);
        SQLite::Database db = get_connection();
        ArchiveQuery q;
        q.document_type = QStringLiteral("領収書");
        const ArchiveSearchResult found = search_archive(db, q);
        QCOMPARE(found.hits.size(), size_t(1));
        const ArchivedFile &f = found.hits[0].file;
        QCOMPARE(f.number, receipt.number);
        QCOMPARE(f.issue_date, QStringLiteral("2026-02-20"));
        QCOMPARE(f.total, 220000);
        QCOMPARE(f.rates.net_10, 200000);
        QCOMPARE(f.rates.tax_10, 20000);
        QCOMPARE(found.hits[0].methods, QStringLiteral("メール"));
        QCOMPARE(read_all(m_prompts->save_answer), read_all(archive_file_path(archive_root(), f.file_name)));
        // Deleting the invoice with the same id as the receipt cancels the invoice's files only.
        delete_quote(m_invoice);
        QVERIFY(!search_archive(db, q).hits[0].cancelled);
    }

    void send_that_cannot_archive_asks()
    {
        // The archive folder cannot be made (a file stands where it goes).
        QFile blocker(archive_root());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("declined.pdf"));
        m_prompts->set_answers({false});
        m_output->on_quote_pdf_email_requested(int(m_invoice));
        QCOMPARE(m_prompts->questions.size(), 1);
        QCOMPARE(m_prompts->questions[0].title, ARCHIVE_FAILED_TITLE);
        QCOMPARE(m_prompts->defaults.last(), QMessageBox::No);
        QVERIFY(!QFile::exists(m_prompts->save_answer));
        QVERIFY(m_prompts->mails.isEmpty());
        QVERIFY(m_prompts->infos.isEmpty());

        // Sent anyway when the user says so; still nothing claims it was kept.
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("anyway.pdf"));
        m_prompts->set_answers({true});
        m_output->on_quote_pdf_requested(int(m_invoice));
        QVERIFY(is_pdf(m_prompts->save_answer));
        SQLite::Database db = get_connection();
        QVERIFY(search_archive(db, {}).hits.empty());
    }

    void failed_write_is_not_success()
    {
        m_prompts->save_answer = m_sandbox->path(QStringLiteral("no-such-folder/x.pdf"));
        m_output->on_quote_pdf_requested(int(m_invoice));
        m_output->on_quote_pdf_email_requested(int(m_invoice));
        QVERIFY(!QFile::exists(m_prompts->save_answer));
        QVERIFY(m_prompts->infos.isEmpty());
        QVERIFY(m_prompts->mails.isEmpty());
        QCOMPARE(m_prompts->warnings.size(), 2);
        QCOMPARE(m_prompts->warnings[0].title, QStringLiteral("PDF出力エラー"));
    }
};

QTEST_MAIN(TestDocumentOutput)
#include "tst_document_output.moc"
