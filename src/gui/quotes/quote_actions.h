// What the user decides about stored quotes and invoices, turned into database changes: saving the
// quote panel, new documents, edit, copy, merge, invoicing and back, tax treatment, the sent flag,
// the source pages, and deletion.
#pragma once

#include "documents/document_lifecycle.h"
#include "widgets/prompts.h"
#include "widgets/screen_service.h"

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

class QWidget;

namespace orvane {

class QuotePanel;

// The ids of a bulk action ("3,5,8"): empty pieces skipped; nothing when a piece is not an id.
std::optional<QList<std::int64_t>> parse_quote_ids(const QString &text);

class QuoteActions : public QObject
{
    Q_OBJECT
public:
    // panel: the right pane the drafts are loaded into and saved from.
    QuoteActions(ScreenService &screens, QuotePanel *panel, PromptsPtr prompts = standard_prompts(),
                 QObject *parent = nullptr);

    // Saves the panel's draft (its lines sent back by the preview beforehand) and readies the panel
    // for the next record; what was stored, or nothing when the save was refused or failed (the
    // user has been told why) and the panel keeps its draft.
    std::optional<SavedDraft> save_draft();

    // The stored record the panel is editing (nothing for a new one) and the records merged into
    // the panel's draft, deleted when the draft is saved.
    std::optional<std::int64_t> current_quote_id() const { return m_current_quote_id; }
    const std::optional<QList<std::int64_t>> &pending_merge_delete_ids() const
    {
        return m_pending_merge_delete_ids;
    }

public Q_SLOTS:
    // The quote panel's save request.
    void on_save_requested();
    void on_quote_new_requested();
    void on_quote_new_invoice_requested();
    void on_quote_edit_requested(int quote_id);
    void on_quote_duplicate_requested(int quote_id);
    void on_quote_merge_requested(const QString &ids);
    void on_quote_invoice_requested(int quote_id);
    void on_quote_invoice_discount_requested(int quote_id);
    void on_quote_revert_to_quote_requested(int quote_id);
    void on_quote_clear_tax_included_requested(int quote_id);
    void on_quote_mark_sent_requested(int quote_id);
    void on_quote_mark_unsent_requested(int quote_id);
    void on_quote_open_urls_requested(int quote_id);
    void on_quote_delete_requested(int quote_id);
    void on_quote_delete_bulk_requested(const QString &ids);

private:
    std::optional<SavedDraft> save();
    void start_new(const QString &document_type);
    void load(std::int64_t quote_id, bool as_copy);
    void merge(const QString &ids);
    void issue_invoice(std::int64_t quote_id, bool waive_tax);
    void revert_to_quote(std::int64_t quote_id, bool ask);
    void set_sent(std::int64_t quote_id, bool sent);
    void delete_one(std::int64_t quote_id);
    void delete_bulk(const QString &ids);
    void set_current_quote_id(std::optional<std::int64_t> id);
    void set_pending_merge(std::optional<QList<std::int64_t>> ids);
    // A fresh draft: automatic deadline, default tax rounding, no loaded record, no merge.
    void reset_draft_state();
    template <typename Fn> void guarded(const QString &error_title, Fn &&fn)
    {
        orvane::guarded(*m_prompts, m_screens.dialog_parent(), error_title, std::forward<Fn>(fn));
    }

    // After every change to quotes or invoices: the open lists are sent the rows of these documents
    // (new, replaced, or taken out when gone or no longer of the list).
    void refresh_lists(const QList<std::int64_t> &changed_ids);

    ScreenService &m_screens;
    QuotePanel *m_panel;
    PromptsPtr m_prompts;
    std::optional<std::int64_t> m_current_quote_id;
    std::optional<QList<std::int64_t>> m_pending_merge_delete_ids;
};

} // namespace orvane
