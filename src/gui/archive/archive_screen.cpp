// The archive screen's actions.
#include "archive/archive_screen.h"

#include "archive/archive_check.h"
#include "archive/archive_export.h"
#include "archive/archive_naming.h"
#include "archive/archive_page.h"
#include "archive/document_archiving.h"
#include "archive/office_rules.h"
#include "config/config.h"
#include "db/database.h"
#include "documents/pdf_writer.h"
#include "shell/page_router.h"
#include "widgets/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <memory>

namespace orvane {

namespace {

// A modal progress box that shows itself only when the work takes a moment; the work polls it.
class Progress
{
public:
    Progress(QWidget *parent, const QString &label)
        : m_dialog(std::make_unique<QProgressDialog>(label, QStringLiteral("中止"), 0, 1000, parent))
    {
        m_dialog->setWindowModality(Qt::WindowModal);
        m_dialog->setMinimumDuration(400);
        m_dialog->setAutoClose(false);
        m_dialog->setAutoReset(false);
    }
    // false once the user pressed 中止.
    bool set(double fraction)
    {
        m_dialog->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
        QCoreApplication::processEvents();
        return !m_dialog->wasCanceled();
    }

private:
    std::unique_ptr<QProgressDialog> m_dialog;
};

ArchiveSearchResult search_now(const ArchiveQuery &q)
{
    SQLite::Database db = get_connection();
    return search_archive(db, q);
}

ArchivePageMeta page_meta(const QString &error)
{
    ArchivePageMeta meta;
    SQLite::Database db = get_connection();
    meta.unarchived = static_cast<int>(unarchived_documents(db).size());
    meta.notice_dismissed = QFileInfo::exists(archive_notice_marker_path());
    meta.error = error;
    return meta;
}

std::vector<ReceivedChoice> recent_purchases()
{
    // The latest purchases of the ledger: enough to find the one a receipt belongs to.
    constexpr size_t LIMIT = 300;
    std::vector<ReceivedChoice> out;
    try {
        const std::vector<Purchase> all = list_all_purchase_mirror();
        for (const Purchase &p : all) {
            if (out.size() >= LIMIT)
                break;
            const QString party = p.supplier_name.isEmpty() ? p.supplier_address : p.supplier_name;
            out.push_back({QStringLiteral("%1　%2　%3円　%4")
                               .arg(p.purchase_date.left(10), party,
                                    archive_amount_text(std::llround(p.total_price)), p.item_name.left(30)),
                           QDate::fromString(p.purchase_date.left(10), Qt::ISODate),
                           std::llround(p.total_price), party});
        }
    } catch (const std::exception &) {
        // Without the purchase side the document is typed in by hand.
    }
    return out;
}

} // namespace

QString archive_notice_marker_path()
{
    return config::data_dir() + QStringLiteral("/archive_late_notice_read");
}

ArchiveCheckReport run_archive_check(QWidget *parent)
{
    Progress progress(parent, QStringLiteral("保管庫を検査しています…"));
    SQLite::Database db = get_connection();
    return check_archive(db, archive_root(), [&](std::int64_t done, std::int64_t total) {
        return progress.set(total > 0 ? double(done) / double(total) : 1.0);
    });
}

ArchiveScreen::ArchiveScreen(ScreenService &screens, PageRouter *router, PromptsPtr prompts,
                             ArchiveDialogs dialogs, QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
    , m_dialogs(std::move(dialogs))
{
    const ArchiveDialogs defaults = ArchiveDialogs::standard();
    if (!m_dialogs.ask_period)
        m_dialogs.ask_period = defaults.ask_period;
    if (!m_dialogs.ask_received)
        m_dialogs.ask_received = defaults.ask_received;
    if (!m_dialogs.show_history)
        m_dialogs.show_history = defaults.show_history;
    if (!m_dialogs.show_report)
        m_dialogs.show_report = defaults.show_report;
    m_screens.add_screen(
        screen_keys::ARCHIVE, [] { return render_archive_page_shell(); }, [this] { return rows_script(); });
    if (router)
        install_routes(*router);
}

void ArchiveScreen::install_routes(PageRouter &r)
{
    r.add(QStringLiteral("archive-search"), this, &ArchiveScreen::on_archive_search_requested);
    r.add(QStringLiteral("archive-open"), this, &ArchiveScreen::on_archive_open_requested);
    r.add(QStringLiteral("archive-history"), this, &ArchiveScreen::on_archive_history_requested);
    r.add(QStringLiteral("archive-export"), this, &ArchiveScreen::on_archive_export_requested);
    r.add(QStringLiteral("archive-check"), this, &ArchiveScreen::on_archive_check_requested);
    r.add(QStringLiteral("archive-add-received"), this, &ArchiveScreen::on_archive_add_received_requested);
    r.add(QStringLiteral("archive-late"), this, &ArchiveScreen::on_archive_late_requested);
    r.add(QStringLiteral("archive-late-dismiss"), this, &ArchiveScreen::on_archive_late_dismiss_requested);
    r.add(QStringLiteral("archive-rules"), this, &ArchiveScreen::on_archive_rules_requested);
}

QString ArchiveScreen::rows_script() const
{
    return archive_set_data_script(search_now(m_query), page_meta({}));
}

void ArchiveScreen::refresh(const QString &error)
{
    const ArchiveSearchResult result = error.isEmpty() ? search_now(m_query) : ArchiveSearchResult{};
    m_screens.refresh_screen(screen_keys::ARCHIVE, archive_set_data_script(result, page_meta(error)));
}

void ArchiveScreen::on_archive_search_requested(const QString &json)
{
    try {
        m_query = archive_query_from_json(json);
    } catch (const ValueError &e) {
        refresh(e.message());
        return;
    }
    refresh();
}

void ArchiveScreen::on_archive_open_requested(int file_id)
{
    SQLite::Database db = get_connection();
    const std::optional<ArchivedFile> file = archived_file(db, file_id);
    if (!file)
        return;
    const QString path = archive_file_path(archive_root(), file->file_name);
    if (!QFileInfo(path).isFile()) {
        m_prompts->warning(
            m_screens.dialog_parent(), QStringLiteral("ファイルがありません"),
            QStringLiteral(
                "保管ファイル「%1」が見つかりません。\n「保管庫を検査」で保管庫の状態を確認してください。")
                .arg(file->file_name));
        return;
    }
    m_screens.open_pdf(path);
}

void ArchiveScreen::on_archive_history_requested(int file_id)
{
    std::vector<ArchivedFile> versions;
    std::vector<std::vector<ArchiveEventRow>> events;
    {
        SQLite::Database db = get_connection();
        versions = versions_of_file(db, file_id);
        for (const ArchivedFile &f : versions)
            events.push_back(archive_events_of(db, f.id));
    }
    if (versions.empty())
        return;
    m_dialogs.show_history(m_screens.dialog_parent(), versions, events,
                           [this](std::int64_t id) { on_archive_open_requested(static_cast<int>(id)); });
}

void ArchiveScreen::on_archive_export_requested()
{
    QWidget *parent = m_screens.dialog_parent();
    const std::optional<std::pair<QDate, QDate>> period = m_dialogs.ask_period(parent);
    if (!period)
        return;
    const QString path =
        m_prompts->choose_save_path(parent, QStringLiteral("税務調査用に書き出す"),
                                    default_save_path(audit_export_file_name(period->first, period->second)),
                                    QStringLiteral("ZIP (*.zip)"));
    if (path.isEmpty())
        return;
    try {
        Progress progress(parent, QStringLiteral("書き出しています…"));
        SQLite::Database db = get_connection();
        const AuditExportResult r = export_audit_zip(db, archive_root(), period->first, period->second, path,
                                                     [&](double f) { return progress.set(f); });
        QString text = QStringLiteral("%1件の書類と索引（%2）を書き出しました:\n%3")
                           .arg(r.files)
                           .arg(AUDIT_INDEX_NAME, QDir::toNativeSeparators(path));
        if (!r.missing.isEmpty()) {
            text += QStringLiteral("\n\n保管ファイルが見つからず、含められなかった書類が %1件あります:\n%2")
                        .arg(r.missing.size())
                        .arg(r.missing.join(u'\n'));
            m_dialogs.show_report(parent, QStringLiteral("書き出しました（不足あり）"), text, true);
        } else {
            m_prompts->info(parent, QStringLiteral("書き出しました"), text);
        }
    } catch (const std::exception &e) {
        m_prompts->warning(parent, QStringLiteral("書き出せませんでした"), error_message(e));
    }
}

void ArchiveScreen::on_archive_check_requested()
{
    QWidget *parent = m_screens.dialog_parent();
    try {
        const ArchiveCheckReport report = run_archive_check(parent);
        m_dialogs.show_report(parent, QStringLiteral("保管庫を検査"), report.text(), !report.ok());
    } catch (const std::exception &e) {
        m_prompts->warning(parent, QStringLiteral("検査できませんでした"), error_message(e));
    }
}

void ArchiveScreen::on_archive_add_received_requested()
{
    QWidget *parent = m_screens.dialog_parent();
    const std::optional<ReceivedInput> in = m_dialogs.ask_received(parent, recent_purchases());
    if (!in)
        return;
    QFile f(in->path);
    if (!f.open(QIODevice::ReadOnly)) {
        m_prompts->warning(parent, QStringLiteral("追加できませんでした"),
                           QStringLiteral("「%1」を読めませんでした（%2）。")
                               .arg(QDir::toNativeSeparators(in->path), f.errorString()));
        return;
    }
    ArchiveItem item;
    item.source = ARCHIVE_SOURCE_RECEIVED;
    item.document_type = ARCHIVE_KIND_RECEIVED;
    item.number = in->number;
    item.issue_date = in->date;
    item.total = in->amount;
    item.counterparty = in->counterparty;
    try {
        SQLite::Database db = get_connection();
        const ArchiveOutcome out =
            archive_document(db, archive_root(), item, f.readAll(), ArchiveEvent::Received);
        m_prompts->info(parent, QStringLiteral("保管しました"),
                        out.new_file
                            ? QStringLiteral("受領した書類を保管しました:\n%1").arg(out.file_name)
                            : QStringLiteral("同じPDFはすでに保管されています:\n%1").arg(out.file_name));
    } catch (const std::exception &e) {
        m_prompts->warning(parent, QStringLiteral("追加できませんでした"), error_message(e));
        return;
    }
    refresh();
}

void ArchiveScreen::on_archive_late_requested()
{
    QWidget *parent = m_screens.dialog_parent();
    std::vector<UnarchivedDocument> docs;
    {
        SQLite::Database db = get_connection();
        docs = unarchived_documents(db);
    }
    if (docs.empty())
        return;
    if (!m_prompts->ask_yes_no(
            parent, QStringLiteral("後日保存"),
            QStringLiteral("保管ファイルのない書類 %1件を、現在の内容でPDFにして保管します。\n"
                           "これらは「後日保存」と記録され、送付した時点のものとは扱われません。\n"
                           "続けますか？")
                .arg(docs.size())))
        return;
    try {
        Progress progress(parent, QStringLiteral("保管しています…"));
        const int done = archive_late(archive_root(), docs, [&](int d, int total) {
            return progress.set(total > 0 ? double(d) / total : 1.0);
        });
        m_prompts->info(parent, QStringLiteral("後日保存"),
                        QStringLiteral("%1件を「後日保存」として保管しました。").arg(done));
    } catch (const std::exception &e) {
        m_prompts->warning(parent, QStringLiteral("保管できませんでした"), error_message(e));
    }
    refresh();
}

void ArchiveScreen::on_archive_late_dismiss_requested()
{
    QFile marker(archive_notice_marker_path());
    if (marker.open(QIODevice::WriteOnly))
        marker.write(current_timestamp().toUtf8());
}

void ArchiveScreen::on_archive_rules_requested()
{
    QWidget *parent = m_screens.dialog_parent();
    const Settings settings = get_settings();
    OfficeRulesInput in;
    in.company_name = settings.value(QStringLiteral("company_name"));
    in.representative_name = settings.value(QStringLiteral("representative_name"));
    in.date = QDate::currentDate();
    in.corporation = looks_like_corporation(in.company_name);
    const QString path = m_prompts->choose_save_path(parent, QStringLiteral("事務処理規程を保存"),
                                                     default_save_path(QStringLiteral("事務処理規程.pdf")),
                                                     QStringLiteral("PDF (*.pdf);;テキスト (*.txt)"));
    if (path.isEmpty())
        return;
    try {
        if (path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) {
            QSaveFile out(path);
            const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") +
                                     office_rules_text(in).replace(u'\n', QStringLiteral("\r\n")).toUtf8();
            if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
                throw Error(QStringLiteral("「%1」を書き込めませんでした（%2）。")
                                .arg(QDir::toNativeSeparators(path), out.errorString()));
            m_prompts->info(
                parent, QStringLiteral("事務処理規程"),
                QStringLiteral("事務処理規程を保存しました。印刷して署名・押印し、備え付けてください:\n%1")
                    .arg(path));
        } else {
            write_pdf(office_rules_html(in), path);
            m_screens.open_pdf(path);
        }
    } catch (const std::exception &e) {
        m_prompts->warning(parent, QStringLiteral("保存できませんでした"), error_message(e));
    }
}

} // namespace orvane
