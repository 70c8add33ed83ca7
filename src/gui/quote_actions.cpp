// The actions on stored quotes and invoices.
#include "quote_actions.h"

#include "db/database.h"
#include "errors.h"
#include "quote_panel.h"
#include "widgets.h"

#include <QDate>
#include <QSet>
#include <exception>
#include <map>

namespace orvane {

namespace {

QString name_of(const Quote &q)
{
    return record_display_name(q.customer_name, q.project_name);
}

bool is_invoice(const Quote &q)
{
    return q.document_type == DOCUMENT_TYPE_INVOICE;
}

// The distinct non-empty trimmed texts, first occurrence first.
QStringList distinct_texts(const QStringList &texts)
{
    QStringList out;
    for (const QString &text : texts) {
        const QString t = text.trimmed();
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    }
    return out;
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

QuoteActions::QuoteActions(QuoteActionsHost &host, ActionPrompts prompts, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_prompts(std::move(prompts))
{}

template <typename Fn> void QuoteActions::guarded(const QString &error_title, Fn &&fn)
{
    try {
        fn();
    } catch (const Error &e) {
        m_prompts.warning(m_host.dialog_parent(), error_title, e.message());
    } catch (const std::exception &e) {
        m_prompts.warning(m_host.dialog_parent(), error_title, QString::fromUtf8(e.what()));
    }
}

void QuoteActions::set_current_quote_id(std::optional<std::int64_t> id)
{
    m_current_quote_id = id;
    m_host.quote_panel()->set_current_quote_id(id);
}

void QuoteActions::reset_draft_state()
{
    m_pending_merge_delete_ids.reset();
    set_current_quote_id(std::nullopt);
    // A deadline or rounding left from a record loaded before belongs to that record.
    QuotePanel *panel = m_host.quote_panel();
    panel->reset_deadline();
    panel->set_tax_rounding(QString());
}

// ---- saving ------------------------------------------------------------------------------------

void QuoteActions::on_save_requested()
{
    guarded(QStringLiteral("保存エラー"), [this] { save(); });
}

void QuoteActions::save()
{
    QuotePanel *panel = m_host.quote_panel();
    const QuoteHeader header = panel->get_header();
    const std::vector<LineItem> items = panel->get_items();
    if (items.empty()) {
        m_prompts.warning(m_host.dialog_parent(), QStringLiteral("保存エラー"),
                          QStringLiteral("見積明細が1件もありません。"));
        return;
    }
    const QString document_type = panel->document_type();
    const bool invoice = document_type == DOCUMENT_TYPE_INVOICE;
    const std::optional<QString> deadline = panel->get_deadline();
    const std::optional<QString> tax_rounding = panel->tax_rounding();
    const std::optional<QList<std::int64_t>> merged = m_pending_merge_delete_ids;
    const std::optional<std::int64_t> editing = m_current_quote_id;

    // One transaction: the header, the lines, their stock and the merged originals are stored
    // together or not at all, and the panel keeps its draft when anything fails.
    const std::int64_t quote_id = with_transaction([&](SQLite::Database &db) {
        std::int64_t id = 0;
        // A record deleted from a list while it was loaded here is stored anew rather than lost.
        if (editing && get_quote(db, *editing)) {
            id = *editing;
            update_quote_header(db, id, header.customer_name, header.project_name, header.customer_id,
                                header.notes,
                                invoice ? QStringLiteral("issued_at") : QStringLiteral("created_at"),
                                header.date, header.honorific);
            delete_quote_items(db, id);
        } else {
            id = create_quote(db, header.customer_name, header.project_name, header.customer_id, header.notes,
                              invoice ? std::nullopt : std::optional<QString>(header.date), document_type,
                              invoice ? std::optional<QString>(header.date) : std::nullopt, header.honorific);
        }
        set_quote_deadline(db, id, document_type, deadline);
        set_quote_tax_rounding(db, id, tax_rounding);
        const QString status = invoice ? ALLOCATION_CONFIRMED : ALLOCATION_RESERVED;
        for (const LineItem &item : items) {
            const std::int64_t item_id = add_quote_item(db, id, item);
            if (item.inventory_mirror_id)
                create_inventory_allocation(db, *item.inventory_mirror_id, item_id,
                                            static_cast<double>(item.quantity), status);
        }
        if (merged) {
            for (std::int64_t original : *merged) {
                if (original != id)
                    delete_quote(db, original);
            }
        }
        return id;
    });

    const qsizetype merged_count = merged ? merged->size() : 0;
    m_pending_merge_delete_ids.reset();

    panel->set_last_saved(quote_id, invoice ? std::nullopt : std::optional<QString>(header.date),
                          invoice ? std::optional<QString>(header.date) : std::nullopt);
    panel->clear_items();

    if (merged)
        m_prompts.info(m_host.dialog_parent(), QStringLiteral("保存完了"),
                       QStringLiteral("統合した内容を新しい1件として保存し、統合元の%1件は削除しました。")
                           .arg(merged_count));
    else
        m_prompts.info(m_host.dialog_parent(), QStringLiteral("保存完了"),
                       QStringLiteral("見積を保存しました。"));

    // Ready for the next record; customer, project, notes and honorific stay.
    set_current_quote_id(std::nullopt);
    panel->set_document_type(DOCUMENT_TYPE_QUOTE);
    panel->refresh_document_type_labels();
    panel->reset_deadline();
    panel->set_tax_rounding(QString());
    panel->date_edit()->setDate(QDate::currentDate());

    m_host.refresh_quote_lists();
}

// ---- new documents and loading -----------------------------------------------------------------

void QuoteActions::on_quote_new_requested()
{
    start_new(DOCUMENT_TYPE_QUOTE);
}

void QuoteActions::on_quote_new_invoice_requested()
{
    start_new(DOCUMENT_TYPE_INVOICE);
    m_prompts.info(m_host.dialog_parent(), QStringLiteral("新規請求書"),
                   QStringLiteral("見積書を経由しない請求書の新規作成を、右側のパネルに準備しました。\n"
                                  "宛先・明細を入力し、「請求書を仕上げる」→保存で発行できます。"));
}

void QuoteActions::start_new(const QString &document_type)
{
    QuotePanel *panel = m_host.quote_panel();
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
    std::optional<Quote> quote;
    std::vector<LineItem> items;
    {
        SQLite::Database db = get_connection();
        quote = get_quote(db, quote_id);
        if (!quote)
            return;
        items = list_quote_items(db, quote_id);
    }
    QuotePanel *panel = m_host.quote_panel();
    const bool invoice = is_invoice(*quote);
    m_pending_merge_delete_ids.reset();
    set_current_quote_id(as_copy ? std::nullopt : std::optional<std::int64_t>(quote_id));
    const QString date =
        as_copy ? QString() : (invoice ? quote->issued_at.value_or(QString()) : quote->created_at);
    panel->set_header(quote->customer_name, quote->project_name, quote->notes, quote->document_type, date,
                      quote->honorific);
    if (as_copy) {
        panel->reset_deadline();
        panel->set_tax_rounding(QString());
    } else {
        const std::optional<QString> deadline = invoice ? quote->due_date : quote->validity_date;
        if (deadline && !deadline->isEmpty())
            panel->set_deadline(*deadline);
        else
            panel->reset_deadline();
        panel->set_tax_rounding(quote->tax_rounding.value_or(QString()));
    }
    panel->set_items(items);

    const QString name = name_of(*quote);
    if (as_copy)
        m_prompts.info(m_host.dialog_parent(), QStringLiteral("複製しました"),
                       QStringLiteral("「%1」を複製し、右側の見積パネルへ新しい1件として読み込みました。"
                                      "内容を確認し、「見積を保存」を押すと新規に保存されます"
                                      "（元の見積・請求書は変更されません）。")
                           .arg(name));
    else
        m_prompts.info(m_host.dialog_parent(), QStringLiteral("編集を読み込みました"),
                       QStringLiteral("「%1」を右側の見積パネルへ読み込みました。内容を修正し、"
                                      "「見積を保存」を押すと上書き保存されます。")
                           .arg(name));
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
    const QString title = QStringLiteral("統合エラー");
    if (ids->size() < 2) {
        m_prompts.warning(m_host.dialog_parent(), title,
                          QStringLiteral("統合するには2件以上選択してください。"));
        return;
    }
    std::vector<Quote> quotes;
    {
        SQLite::Database db = get_connection();
        for (std::int64_t id : *ids) {
            std::optional<Quote> q = get_quote(db, id);
            if (!q) {
                m_prompts.warning(m_host.dialog_parent(), title,
                                  QStringLiteral("選択した見積・請求書の一部が見つかりませんでした。"));
                return;
            }
            q->items = list_quote_items(db, id);
            quotes.push_back(std::move(*q));
        }
    }
    for (const Quote &q : quotes) {
        if (q.document_type != quotes.front().document_type) {
            m_prompts.warning(m_host.dialog_parent(), title,
                              QStringLiteral("見積と請求書が混在しています。同じ種別のみ統合できます。"));
            return;
        }
    }
    for (const Quote &q : quotes) {
        if (q.customer_name != quotes.front().customer_name) {
            m_prompts.warning(m_host.dialog_parent(), title,
                              QStringLiteral("顧客が異なる見積・請求書は統合できません。"));
            return;
        }
    }

    const Quote &first = quotes.front();
    QStringList projects, notes;
    for (const Quote &q : quotes) {
        projects << q.project_name;
        notes << q.notes;
    }
    const QString project = distinct_texts(projects).join(QStringLiteral("、"));
    const QString merged_notes = distinct_texts(notes).join(QLatin1Char('\n'));

    QuotePanel *panel = m_host.quote_panel();
    reset_draft_state();
    panel->clear_items();
    for (const Quote &q : quotes) {
        for (const LineItem &item : q.items)
            panel->add_item_row(item);
    }
    panel->set_header(first.customer_name, project, merged_notes, first.document_type, QString(),
                      first.honorific);
    m_pending_merge_delete_ids = *ids;

    const QString label = is_invoice(first) ? QStringLiteral("請求書") : QStringLiteral("見積");
    m_prompts.info(
        m_host.dialog_parent(), QStringLiteral("統合しました"),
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
    if (waive_tax && !m_prompts.ask_yes_no(
                         m_host.dialog_parent(), QStringLiteral("確認"),
                         QStringLiteral("消費税分（10%）を値引きし、税込み価格として請求書を発行します。\n"
                                        "各明細の単価は変えず、消費税の追加計算をしない扱いに切り替えます。\n"
                                        "よろしいですか？")))
        return;
    with_transaction([&](SQLite::Database &db) {
        if (waive_tax)
            apply_tax_included_discount(db, quote_id);
        mark_as_invoice(db, quote_id);
        confirm_inventory_allocations_for_quote(db, quote_id);
    });
    m_prompts.info(
        m_host.dialog_parent(), QStringLiteral("発行完了"),
        waive_tax
            ? QStringLiteral("消費税分を値引きし、税込み価格として請求書を発行しました。")
            : QStringLiteral("請求書として発行しました。明細・宛先は見積と同じものを引き継いでいます。"));
    m_host.refresh_quote_lists();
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
    if (ask &&
        !m_prompts.ask_yes_no(m_host.dialog_parent(), QStringLiteral("確認"),
                              QStringLiteral("「%1」を請求書一覧から取り消し、見積に戻しますか？\n"
                                             "明細・宛先はそのまま引き継がれます（削除はされません）。")
                                  .arg(name_of(*quote))))
        return;
    revert_invoice_to_quote(quote_id);
    m_prompts.info(m_host.dialog_parent(), QStringLiteral("取り消し完了"),
                   QStringLiteral("見積に戻しました。見積一覧に表示されます。"));
    m_host.refresh_quote_lists();
}

void QuoteActions::on_quote_clear_tax_included_requested(int quote_id)
{
    guarded(QStringLiteral("エラー"), [&] {
        const std::optional<Quote> quote = get_quote(quote_id);
        if (!quote)
            return;
        if (!m_prompts.ask_yes_no(
                m_host.dialog_parent(), QStringLiteral("確認"),
                QStringLiteral(
                    "「%1」の明細を、通常の税抜き計算（小計に消費税10%を加算する扱い）へ戻しますか？")
                    .arg(name_of(*quote))))
            return;
        clear_tax_included(quote_id);
        m_prompts.info(m_host.dialog_parent(), QStringLiteral("解除完了"),
                       QStringLiteral("税込み扱いを解除し、通常の税抜き計算に戻しました。"));
        m_host.refresh_quote_lists();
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
    if (!m_prompts.ask_yes_no(m_host.dialog_parent(), QStringLiteral("確認"), question))
        return;
    set_quote_sent(quote_id, sent);
    m_host.refresh_quote_lists();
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
            m_prompts.info(m_host.dialog_parent(), QStringLiteral("仕入先URL"),
                           QStringLiteral("この見積・請求書には仕入先URLが記録された明細がありません。"));
            return;
        }
        for (const QString &url : urls)
            m_host.open_in_default_browser(url);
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
        const InvoiceDeleteChoice choice = m_prompts.ask_invoice_delete(
            m_host.dialog_parent(), QStringLiteral("削除確認"),
            QStringLiteral("「%1」（請求書）をどうしますか？\n\n"
                           "完全に削除すると、明細・宛先ごと失われ元に戻せません。\n"
                           "突合せをやり直したい場合などは、削除ではなく「見積に戻す」をおすすめします"
                           "（明細・宛先はそのまま残り、見積一覧に戻ります）。")
                .arg(name));
        if (choice == InvoiceDeleteChoice::RevertToQuote) {
            revert_to_quote(quote_id, false);
            return;
        }
        if (choice != InvoiceDeleteChoice::Delete)
            return;
    } else if (!m_prompts.ask_yes_no(
                   m_host.dialog_parent(), QStringLiteral("削除確認"),
                   QStringLiteral("「%1」（見積）を削除しますか？この操作は取り消せません。").arg(name))) {
        return;
    }
    delete_quote(quote_id);
    m_host.refresh_quote_lists();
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
    {
        SQLite::Database db = get_connection();
        for (std::int64_t id : *ids) {
            if (existing.contains(id))
                continue;
            if (const std::optional<Quote> q = get_quote(db, id)) {
                existing << id;
                invoices += is_invoice(*q) ? 1 : 0;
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
    if (!m_prompts.ask_yes_no(m_host.dialog_parent(), QStringLiteral("削除確認"), question))
        return;
    with_transaction([&](SQLite::Database &db) {
        for (std::int64_t id : existing)
            delete_quote(db, id);
    });
    m_host.refresh_quote_lists();
}

} // namespace orvane
