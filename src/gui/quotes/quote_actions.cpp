// The actions on stored quotes and invoices.
#include "quotes/quote_actions.h"

#include "billing/combined_invoice.h"
#include "screens/quote_list_page.h"
#include "db/database.h"
#include "money/money.h"
#include "quotes/quote_panel.h"
#include "widgets/widgets.h"

#include <QDate>

namespace orvane {

namespace {

QString name_of(const Quote &q)
{
    return record_display_name(q.customer_name, q.project_name);
}

// The buttons of the box before an invoice is deleted, by index.
constexpr int INVOICE_DELETE_REVERT = 0;
constexpr int INVOICE_DELETE_DELETE = 1;

bool is_invoice(const Quote &q)
{
    return q.document_type == DOCUMENT_TYPE_INVOICE;
}

// A delivery note that a combined invoice bills: the invoice keeps the lines and amounts it was
// made with, so every change to the note names that invoice before it is made.
std::optional<QString> billing_invoice_number(SQLite::Database &db, std::int64_t quote_id)
{
    if (const auto billed = billed_by(db, quote_id))
        return billed->second;
    return std::nullopt;
}

std::optional<QString> billing_invoice_number(std::int64_t quote_id)
{
    SQLite::Database db = get_connection();
    return billing_invoice_number(db, quote_id);
}

// "この納品書は請求書 20261130-88 で請求済みです。変更しても請求書 20261130-88 の金額は変わりません。"
QString billed_notice(const QString &invoice_number, const QString &change)
{
    return QStringLiteral("この納品書は請求書 %1 で請求済みです。%2請求書 %1 の金額は変わりません。")
        .arg(invoice_number, change);
}

} // namespace

std::optional<QList<std::int64_t>> parse_quote_ids(const QString &text)
{
    QList<std::int64_t> ids;
    for (const QString &piece : text.split(QLatin1Char(','))) {
        const QString t = piece.trimmed();
        if (t.isEmpty())
            continue;
        bool ok = false;
        const qlonglong id = t.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        ids << id;
    }
    return ids;
}

QuoteActions::QuoteActions(ScreenService &screens, QuotePanel *panel, PromptsPtr prompts, QObject *parent)
    : QObject(parent)
    , m_screens(screens)
    , m_panel(panel)
    , m_prompts(prompts ? std::move(prompts) : standard_prompts())
{
    m_screens.add_screen(
        screen_keys::QUOTES, [] { return render_quote_list_shell(false); },
        [] { return quote_list_set_data_script(read_quote_list_json(false)); });
    m_screens.add_screen(
        screen_keys::INVOICES, [] { return render_quote_list_shell(true); },
        [] { return quote_list_set_data_script(read_quote_list_json(true)); });
}

void QuoteActions::refresh_lists(const QList<std::int64_t> &changed_ids)
{
    m_screens.patch_rows(screen_keys::QUOTES, quote_list_patch_script(false, changed_ids));
    m_screens.patch_rows(screen_keys::INVOICES, quote_list_patch_script(true, changed_ids));
}

void QuoteActions::set_current_quote_id(std::optional<std::int64_t> id)
{
    m_current_quote_id = id;
    m_panel->set_current_quote_id(id);
}

void QuoteActions::set_pending_merge(std::optional<QList<std::int64_t>> ids)
{
    m_pending_merge_delete_ids = std::move(ids);
    // The panel's stock check frees what the merged originals hold, as their save will.
    m_panel->set_merged_quote_ids(m_pending_merge_delete_ids.value_or(QList<std::int64_t>()));
}

void QuoteActions::reset_draft_state()
{
    set_pending_merge(std::nullopt);
    set_current_quote_id(std::nullopt);
    // A deadline or rounding left from a record loaded before belongs to that record.
    QuotePanel *panel = m_panel;
    panel->reset_deadline();
    panel->set_tax_rounding(QString());
}

// ---- saving ------------------------------------------------------------------------------------

void QuoteActions::on_save_requested()
{
    save_draft();
}

std::optional<SavedDraft> QuoteActions::save_draft()
{
    std::optional<SavedDraft> saved;
    guarded(QStringLiteral("保存エラー"), [&] { saved = save(); });
    return saved;
}

std::optional<SavedDraft> QuoteActions::save()
{
    QuotePanel *panel = m_panel;
    const QuoteHeader header = panel->get_header();
    DocumentDraft draft;
    draft.items = panel->get_items();
    if (draft.items.empty()) {
        m_prompts->warning(m_screens.dialog_parent(), QStringLiteral("保存エラー"),
                           QStringLiteral("見積明細が1件もありません。"));
        return std::nullopt;
    }
    draft.customer_name = header.customer_name;
    draft.project_name = header.project_name;
    draft.customer_id = header.customer_id;
    draft.notes = header.notes;
    draft.date = header.date;
    draft.honorific = header.honorific;
    draft.document_type = panel->document_type();
    draft.deadline = panel->get_deadline();
    draft.tax_rounding = panel->tax_rounding();
    draft.quote_id = m_current_quote_id;
    draft.merged_ids = m_pending_merge_delete_ids.value_or(QList<std::int64_t>());

    if (m_current_quote_id) {
        if (const std::optional<QString> billing = billing_invoice_number(*m_current_quote_id);
            billing && !m_prompts->ask_yes_no(m_screens.dialog_parent(), QStringLiteral("請求済みの納品書"),
                                              billed_notice(*billing, QStringLiteral("\n変更しても")) +
                                                  QStringLiteral("保存しますか？")))
            return std::nullopt;
    }

    SavedDraft saved;
    try {
        // The panel keeps its draft when the save is refused or fails.
        saved = orvane::save_draft(draft);
    } catch (const StockShortage &shortage) {
        m_prompts->warning(m_screens.dialog_parent(), STOCK_SHORTAGE_TITLE, shortage.message());
        return std::nullopt;
    }
    const bool merged = m_pending_merge_delete_ids.has_value();
    set_pending_merge(std::nullopt);

    const bool invoice = draft.document_type == DOCUMENT_TYPE_INVOICE;
    panel->set_last_saved(saved.quote_id, invoice ? std::nullopt : std::optional<QString>(header.date),
                          invoice ? std::optional<QString>(header.date) : std::nullopt);
    panel->clear_items();

    if (merged)
        m_prompts->info(m_screens.dialog_parent(), QStringLiteral("保存完了"),
                        QStringLiteral("統合した内容を新しい1件として保存し、統合元の%1件は削除しました。")
                            .arg(saved.merged_deleted));
    else
        m_prompts->info(m_screens.dialog_parent(), QStringLiteral("保存完了"),
                        QStringLiteral("見積を保存しました。"));

    // Ready for the next record; customer, project, notes and honorific stay.
    set_current_quote_id(std::nullopt);
    panel->set_document_type(DOCUMENT_TYPE_QUOTE);
    panel->refresh_document_type_labels();
    panel->reset_deadline();
    panel->set_tax_rounding(QString());
    panel->date_edit()->setDate(QDate::currentDate());

    // The record saved, the one it overwrote when that had gone meanwhile, and merged originals.
    QList<std::int64_t> changed = draft.merged_ids;
    if (draft.quote_id && *draft.quote_id != saved.quote_id)
        changed << *draft.quote_id;
    changed << saved.quote_id;
    refresh_lists(changed);
    return saved;
}

// ---- new documents and loading -----------------------------------------------------------------

void QuoteActions::on_quote_new_requested()
{
    start_new(DOCUMENT_TYPE_QUOTE);
}

void QuoteActions::on_quote_new_invoice_requested()
{
    start_new(DOCUMENT_TYPE_INVOICE);
    m_prompts->info(m_screens.dialog_parent(), QStringLiteral("新規請求書"),
                    QStringLiteral("見積書を経由しない請求書の新規作成を、右側のパネルに準備しました。\n"
                                   "宛先・明細を入力し、「請求書を仕上げる」→保存で発行できます。"));
}

void QuoteActions::start_new(const QString &document_type)
{
    QuotePanel *panel = m_panel;
    reset_draft_state();
    panel->clear_items();
    // A blank header, the honorific included: the previous addressee's "様" is not the next one's.
    panel->set_header(QString(), QString(), QString(), document_type, QString());
}

void QuoteActions::on_quote_edit_requested(int quote_id)
{
    guarded(QStringLiteral("読み込みエラー"), [&] { load(quote_id, false); });
}

void QuoteActions::on_quote_duplicate_requested(int quote_id)
{
    guarded(QStringLiteral("読み込みエラー"), [&] { load(quote_id, true); });
}

void QuoteActions::load(std::int64_t quote_id, bool as_copy)
{
    const std::optional<DocumentDraft> draft = load_draft(quote_id, as_copy);
    if (!draft)
        return;
    QuotePanel *panel = m_panel;
    set_pending_merge(std::nullopt);
    set_current_quote_id(draft->quote_id);
    panel->set_header(draft->customer_name, draft->project_name, draft->notes, draft->document_type,
                      draft->date, draft->honorific);
    if (draft->deadline)
        panel->set_deadline(*draft->deadline);
    else
        panel->reset_deadline();
    panel->set_tax_rounding(draft->tax_rounding.value_or(QString()));
    panel->set_items(draft->items);

    const QString name = record_display_name(draft->customer_name, draft->project_name);
    if (as_copy)
        m_prompts->info(m_screens.dialog_parent(), QStringLiteral("複製しました"),
                        QStringLiteral("「%1」を複製し、右側の見積パネルへ新しい1件として読み込みました。"
                                       "内容を確認し、「見積を保存」を押すと新規に保存されます"
                                       "（元の見積・請求書は変更されません）。")
                            .arg(name));
    else {
        QString text = QStringLiteral("「%1」を右側の見積パネルへ読み込みました。内容を修正し、"
                                      "「見積を保存」を押すと上書き保存されます。")
                           .arg(name);
        // Said before the user edits, and asked again on saving.
        if (const std::optional<QString> billing = billing_invoice_number(quote_id))
            text += QStringLiteral("\n\n") + billed_notice(*billing, QStringLiteral("変更しても"));
        m_prompts->info(m_screens.dialog_parent(), QStringLiteral("編集を読み込みました"), text);
    }
}

// ---- merging -----------------------------------------------------------------------------------

void QuoteActions::on_quote_merge_requested(const QString &ids)
{
    guarded(QStringLiteral("統合エラー"), [&] { merge(ids); });
}

void QuoteActions::merge(const QString &text)
{
    const std::optional<QList<std::int64_t>> ids = parse_quote_ids(text);
    if (!ids)
        return;
    const std::variant<DocumentDraft, MergeRefusal> merged = merge_drafts(*ids);
    if (const auto *refusal = std::get_if<MergeRefusal>(&merged)) {
        m_prompts->warning(m_screens.dialog_parent(), QStringLiteral("統合エラー"),
                           merge_refusal_message(*refusal));
        return;
    }
    const DocumentDraft &draft = std::get<DocumentDraft>(merged);

    QuotePanel *panel = m_panel;
    reset_draft_state();
    panel->clear_items();
    for (const LineItem &item : draft.items)
        panel->add_item_row(item);
    panel->set_header(draft.customer_name, draft.project_name, draft.notes, draft.document_type, QString(),
                      draft.honorific);
    set_pending_merge(draft.merged_ids);

    const QString label =
        draft.document_type == DOCUMENT_TYPE_INVOICE ? QStringLiteral("請求書") : QStringLiteral("見積");
    m_prompts->info(
        m_screens.dialog_parent(), QStringLiteral("統合しました"),
        QStringLiteral(
            "%1件の%2を右側のパネルへ統合しました。\n"
            "内容を確認・修正し、「保存」を押すと新しい1件として保存され、統合元の%1件は削除されます。")
            .arg(ids->size())
            .arg(label));
}

// ---- document type and tax ---------------------------------------------------------------------

void QuoteActions::on_quote_invoice_requested(int quote_id)
{
    guarded(QStringLiteral("エラー"), [&] { issue_invoice(quote_id, false); });
}

void QuoteActions::on_quote_invoice_discount_requested(int quote_id)
{
    guarded(QStringLiteral("エラー"), [&] { issue_invoice(quote_id, true); });
}

void QuoteActions::issue_invoice(std::int64_t quote_id, bool waive_tax)
{
    const std::optional<Quote> quote = get_quote(quote_id);
    if (!quote || is_invoice(*quote))
        return;
    if (waive_tax && !m_prompts->ask_yes_no(
                         m_screens.dialog_parent(), QStringLiteral("確認"),
                         QStringLiteral("消費税分（10%）を値引きし、税込み価格として請求書を発行します。\n"
                                        "各明細の単価は変えず、消費税の追加計算をしない扱いに切り替えます。\n"
                                        "よろしいですか？")))
        return;
    // Gone or issued meanwhile: nothing to say.
    if (!orvane::issue_invoice(quote_id, waive_tax))
        return;
    m_prompts->info(
        m_screens.dialog_parent(), QStringLiteral("発行完了"),
        waive_tax
            ? QStringLiteral("消費税分を値引きし、税込み価格として請求書を発行しました。")
            : QStringLiteral("請求書として発行しました。明細・宛先は見積と同じものを引き継いでいます。"));
    refresh_lists({quote_id});
}

void QuoteActions::on_quote_revert_to_quote_requested(int quote_id)
{
    guarded(QStringLiteral("エラー"), [&] { revert_to_quote(quote_id, true); });
}

void QuoteActions::revert_to_quote(std::int64_t quote_id, bool ask)
{
    const std::optional<Quote> quote = get_quote(quote_id);
    if (!quote || !is_invoice(*quote))
        return;
    if (ask) {
        QString question = QStringLiteral("「%1」を請求書一覧から取り消し、見積に戻しますか？\n"
                                          "明細・宛先はそのまま引き継がれます（削除はされません）。")
                               .arg(name_of(*quote));
        if (const std::optional<QString> billing = billing_invoice_number(quote_id))
            question += QStringLiteral("\n\n") + billed_notice(*billing, QStringLiteral("見積に戻しても"));
        if (!m_prompts->ask_yes_no(m_screens.dialog_parent(), QStringLiteral("確認"), question))
            return;
    }
    if (!orvane::revert_to_quote(quote_id))
        return;
    m_prompts->info(m_screens.dialog_parent(), QStringLiteral("取り消し完了"),
                    QStringLiteral("見積に戻しました。見積一覧に表示されます。"));
    refresh_lists({quote_id});
}

void QuoteActions::on_quote_clear_tax_included_requested(int quote_id)
{
    guarded(QStringLiteral("エラー"), [&] {
        const std::optional<Quote> quote = get_quote(quote_id);
        if (!quote)
            return;
        QString question =
            QStringLiteral("「%1」の明細を、通常の税抜き計算（小計に消費税10%を加算する扱い）へ戻しますか？")
                .arg(name_of(*quote));
        if (const std::optional<QString> billing = billing_invoice_number(quote_id))
            question +=
                QStringLiteral("\n\n") + billed_notice(*billing, QStringLiteral("税抜き計算に戻しても"));
        if (!m_prompts->ask_yes_no(m_screens.dialog_parent(), QStringLiteral("確認"), question))
            return;
        clear_tax_included(quote_id);
        m_prompts->info(m_screens.dialog_parent(), QStringLiteral("解除完了"),
                        QStringLiteral("税込み扱いを解除し、通常の税抜き計算に戻しました。"));
        refresh_lists({quote_id});
    });
}

// ---- sent flag and source pages ----------------------------------------------------------------

void QuoteActions::on_quote_mark_sent_requested(int quote_id)
{
    guarded(QStringLiteral("エラー"), [&] { set_sent(quote_id, true); });
}

void QuoteActions::on_quote_mark_unsent_requested(int quote_id)
{
    guarded(QStringLiteral("エラー"), [&] { set_sent(quote_id, false); });
}

void QuoteActions::set_sent(std::int64_t quote_id, bool sent)
{
    const std::optional<Quote> quote = get_quote(quote_id);
    if (!quote)
        return;
    const QString question =
        sent ? QStringLiteral(
                   "「%1」を送付済みにしますか？\n\n※実際に送付されたかどうかはアプリでは確認できません。"
                   "手動での記録用です。")
                   .arg(name_of(*quote))
             : QStringLiteral("「%1」の送付済みを取り消しますか？").arg(name_of(*quote));
    if (!m_prompts->ask_yes_no(m_screens.dialog_parent(), QStringLiteral("確認"), question))
        return;
    set_quote_sent(quote_id, sent);
    refresh_lists({quote_id});
}

void QuoteActions::on_quote_open_urls_requested(int quote_id)
{
    guarded(QStringLiteral("エラー"), [&] {
        QStringList urls;
        for (const LineItem &item : list_quote_items(quote_id)) {
            const QString url = item.source_url.trimmed();
            if (!url.isEmpty() && !urls.contains(url))
                urls << url;
        }
        if (urls.isEmpty()) {
            m_prompts->info(m_screens.dialog_parent(), QStringLiteral("仕入先URL"),
                            QStringLiteral("この見積・請求書には仕入先URLが記録された明細がありません。"));
            return;
        }
        for (const QString &url : urls)
            m_screens.open_in_default_browser(url);
    });
}

// ---- deleting ----------------------------------------------------------------------------------

void QuoteActions::on_quote_delete_requested(int quote_id)
{
    guarded(QStringLiteral("削除エラー"), [&] { delete_one(quote_id); });
}

void QuoteActions::delete_one(std::int64_t quote_id)
{
    const std::optional<Quote> quote = get_quote(quote_id);
    if (!quote)
        return;
    const QString name = name_of(*quote);
    if (is_invoice(*quote)) {
        QString text =
            QStringLiteral("「%1」（請求書）をどうしますか？\n\n"
                           "完全に削除すると、明細・宛先ごと失われ元に戻せません。\n"
                           "突合せをやり直したい場合などは、削除ではなく「見積に戻す」をおすすめします"
                           "（明細・宛先はそのまま残り、見積一覧に戻ります）。")
                .arg(name);
        if (const std::optional<QString> billing = billing_invoice_number(quote_id))
            text +=
                QStringLiteral("\n\n") + billed_notice(*billing, QStringLiteral("見積に戻しても削除しても"));
        // The recommended way out comes first and is the default; closing the box is a cancel.
        const int choice =
            m_prompts->choose(m_screens.dialog_parent(), QStringLiteral("削除確認"), text,
                              {{QStringLiteral("見積に戻す（推奨）"), QMessageBox::AcceptRole},
                               {QStringLiteral("完全に削除する"), QMessageBox::DestructiveRole},
                               {QStringLiteral("キャンセル"), QMessageBox::RejectRole}},
                              0);
        if (choice == INVOICE_DELETE_REVERT) {
            revert_to_quote(quote_id, false);
            return;
        }
        if (choice != INVOICE_DELETE_DELETE)
            return;
    } else if (!m_prompts->ask_yes_no(
                   m_screens.dialog_parent(), QStringLiteral("削除確認"),
                   QStringLiteral("「%1」（見積）を削除しますか？この操作は取り消せません。").arg(name))) {
        return;
    }
    delete_documents({quote_id});
    refresh_lists({quote_id});
}

void QuoteActions::on_quote_delete_bulk_requested(const QString &ids)
{
    guarded(QStringLiteral("削除エラー"), [&] { delete_bulk(ids); });
}

void QuoteActions::delete_bulk(const QString &text)
{
    const std::optional<QList<std::int64_t>> ids = parse_quote_ids(text);
    if (!ids || ids->isEmpty())
        return;
    QList<std::int64_t> existing;
    int invoices = 0;
    QStringList billed; // 「納品書 A（請求書 B で請求済み）」
    {
        SQLite::Database db = get_connection();
        for (std::int64_t id : *ids) {
            if (existing.contains(id))
                continue;
            if (const std::optional<Quote> q = get_quote(db, id)) {
                existing << id;
                invoices += is_invoice(*q) ? 1 : 0;
                if (const std::optional<QString> billing = billing_invoice_number(db, id))
                    billed << QStringLiteral("納品書 %1（請求書 %2 で請求済み）")
                                  .arg(quote_number_text(q->issued_at.value_or(QString()), id)
                                           .value_or(QString::number(id)),
                                       *billing);
            }
        }
    }
    if (existing.isEmpty())
        return;
    QString question =
        QStringLiteral("選択した%1件を削除しますか？この操作は取り消せません。").arg(existing.size());
    if (invoices > 0)
        question +=
            QStringLiteral("\n\nうち%1件は請求書です。一括削除では見積に戻せず、明細ごと完全に削除されます"
                           "（個別に戻したい場合は一覧の「⋯」から「見積に戻す」を使ってください）。")
                .arg(invoices);
    if (!billed.isEmpty())
        question += QStringLiteral("\n\n次の納品書はまとめた請求書で請求済みです。削除しても請求書の金額は"
                                   "変わりません。\n") +
                    billed.join(QLatin1Char('\n'));
    if (!m_prompts->ask_yes_no(m_screens.dialog_parent(), QStringLiteral("削除確認"), question))
        return;
    delete_documents(existing);
    refresh_lists(existing);
}

} // namespace orvane
