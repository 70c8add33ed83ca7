// Writing document PDFs: a one-page quote (HTML, layout and PDF file) and a fax-covered invoice.
#include "documents/fax_cover.h"
#include "documents/pdf_writer.h"
#include "documents/quote_render.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace orvane;

namespace {

QTemporaryDir *g_dir = nullptr;

Settings bench_settings()
{
    static Settings settings = [] {
        Settings s;
        s[QStringLiteral("company_name")] = QStringLiteral("株式会社オルヴェイン商会");
        s[QStringLiteral("representative_name")] = QStringLiteral("代表取締役 見城 月子");
        s[QStringLiteral("company_address")] =
            QStringLiteral("〒150-0001\n東京都渋谷区神宮前1-2-3 見晴ビル4F");
        s[QStringLiteral("company_phone")] = QStringLiteral("03-1234-5678");
        s[QStringLiteral("company_email")] = QStringLiteral("info@orvane.example.jp");
        s[QStringLiteral("invoice_registration_number")] = QStringLiteral("T1234567890123");
        s[QStringLiteral("bank_name")] = QStringLiteral("みずほ銀行");
        s[QStringLiteral("bank_branch")] = QStringLiteral("渋谷支店");
        s[QStringLiteral("account_type")] = QStringLiteral("普通");
        s[QStringLiteral("account_number")] = QStringLiteral("1234567");
        s[QStringLiteral("account_holder")] = QStringLiteral("カ）オルヴェインショウカイ");
        // A seal scanned at a typical size.
        QImage seal(300, 300, QImage::Format_ARGB32);
        seal.fill(Qt::transparent);
        for (int y = 40; y < 260; ++y)
            for (int x = 40; x < 260; ++x)
                if ((x - 150) * (x - 150) + (y - 150) * (y - 150) < 110 * 110)
                    seal.setPixel(x, y, qRgba(200, 30, 30, (x * y) % 255));
        const QString path = g_dir->filePath(QStringLiteral("seal.png"));
        seal.save(path, "PNG");
        s[QStringLiteral("seal_image_path")] = path;
        return s;
    }();
    return settings;
}

QuoteDocument bench_document(const QString &type)
{
    QuoteDocument doc;
    doc.customer_name = QStringLiteral("山田商事株式会社");
    doc.project_name = QStringLiteral("事務所PC入替");
    doc.created_at = QStringLiteral("2026-10-06T10:00:00");
    doc.issued_at = QStringLiteral("2026-10-20T09:00:00");
    doc.quote_id = 1234;
    doc.document_type = type;
    doc.notes = QStringLiteral("納期は受注後およそ1週間です。\n設置作業は平日日中となります。");
    for (int i = 0; i < 8; ++i) {
        LineItem item;
        item.product_name = QStringLiteral("ノートパソコン 第%1世代 業務用モデル").arg(i + 10);
        item.product_detail = QStringLiteral("メモリ16GB／SSD512GB／Windows 11 Pro");
        item.sale_price = 98000 + i * 1234;
        item.quantity = 1 + i % 3;
        item.unit = QStringLiteral("台");
        doc.items.push_back(item);
    }
    return doc;
}

void BM_one_page_quote_pdf(benchmark::State &state)
{
    const Settings settings = bench_settings();
    const QuoteDocument doc = bench_document(DOCUMENT_TYPE_QUOTE);
    const QString path = g_dir->filePath(QStringLiteral("quote.pdf"));
    for (auto _ : state)
        write_pdf(render_quote_html(doc, settings), path);
    if (count_pages(render_quote_html(doc, settings)) != 1)
        state.SkipWithError("the quote no longer fits on one page");
}
BENCHMARK(BM_one_page_quote_pdf)->Unit(benchmark::kMillisecond);

void BM_fax_covered_invoice_pdf(benchmark::State &state)
{
    const Settings settings = bench_settings();
    const QuoteDocument doc = bench_document(DOCUMENT_TYPE_INVOICE);
    const QString path = g_dir->filePath(QStringLiteral("invoice_fax.pdf"));
    FaxCoverInput cover;
    cover.customer_name = doc.customer_name;
    cover.project_name = doc.project_name;
    cover.document_type = DOCUMENT_TYPE_INVOICE;
    cover.quote_number = QStringLiteral("20261020-1234");
    cover.total = QStringLiteral("1,234,567円");
    cover.page_width_px = qRound(pdf_page_size().width());
    for (auto _ : state)
        write_pdf(fax_covered_html(render_quote_html(doc, settings), cover, settings), path);
}
BENCHMARK(BM_fax_covered_invoice_pdf)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
