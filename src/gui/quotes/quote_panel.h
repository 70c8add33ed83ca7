// The right-hand pane where one quote or invoice is put together: addressee and subject, the
// product form fed from the browser's context menu, margin pricing, and the list of lines.
#pragma once

#include "db/records.h"
#include "documents/document_lifecycle.h"
#include "documents/draft_store.h"
#include "widgets/prompts.h"

#include <QDate>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace orvane {

class NoScrollDateEdit;
class NoScrollDoubleSpinBox;
class NoScrollSpinBox;
class NoWheelComboBox;

// The header of the draft as the save handler and the preview read it.
struct QuoteHeader
{
    QString customer_name;
    QString project_name;
    std::optional<std::int64_t> customer_id; // null for a freely typed name
    QString notes;
    QString date; // ISO date-time, time of day 00:00:00
    QString honorific;
};

// Everything the preview dialog is opened with.
struct QuotePreviewRequest
{
    QString customer_name;
    QString project_name;
    std::vector<LineItem> items;
    QString notes;
    std::optional<std::int64_t> quote_id;
    QString date;
    QString status;
    QString document_type;
    QString honorific;
    QString deadline; // empty in automatic mode
    std::optional<QString> tax_rounding;
    // The records merged into the draft, which its save deletes.
    QList<std::int64_t> merged_ids;
};

// Saves the panel's draft: what was stored, or nothing when it was not.
using DraftSaver = std::function<std::optional<SavedDraft>()>;

class QuotePanel : public QWidget
{
    Q_OBJECT
public:
    explicit QuotePanel(QWidget *parent = nullptr, PromptsPtr prompts = standard_prompts());

    const PromptsPtr &prompts() const { return m_prompts; }
    // The save handler of the window; the preview saves through save_draft().
    void set_saver(DraftSaver saver) { m_saver = std::move(saver); }
    std::optional<SavedDraft> save_draft();

    // The whole draft as it stands (header, product form, lines), and back. Restoring checks that
    // the records it names still exist: a record deleted meanwhile makes it a new draft.
    KeptDraft kept_draft() const;
    void restore_kept_draft(const KeptDraft &draft);
    // From now on every change of the draft is written to the data folder shortly after it is made
    // (an empty draft removes what was kept); the window turns this on.
    void set_keeps_draft(bool keeps);
    bool keeps_draft() const { return m_keeps_draft; }
    // Writes the draft at once when keeping is on (on closing, after a save). Never throws: a
    // draft that cannot be written is logged and the panel goes on.
    void keep_draft_now();

    QuoteHeader get_header() const;
    std::vector<LineItem> get_items() const;
    // "YYYY-MM-DD" when the deadline was set by hand; null while it follows the date.
    std::optional<QString> get_deadline() const;
    bool deadline_is_manual() const { return m_deadline_manual; }
    // The setting default_margin_rate; 20 when empty or not a number.
    static double default_margin_rate();

    // The draft's state, read and written by the save handler.
    std::optional<std::int64_t> current_quote_id() const { return m_current_quote_id; }
    void set_current_quote_id(std::optional<std::int64_t> id) { m_current_quote_id = id; }
    // The records merged into the draft, deleted by its save.
    QList<std::int64_t> merged_quote_ids() const { return m_merged_quote_ids; }
    void set_merged_quote_ids(const QList<std::int64_t> &ids) { m_merged_quote_ids = ids; }
    QString document_type() const { return m_document_type; }
    // "見積書" or "請求書" (anything else is taken as "見積書"); relabels the panel.
    void set_document_type(const QString &document_type);
    std::optional<QString> tax_rounding() const { return m_tax_rounding; }
    std::optional<std::int64_t> last_saved_quote_id() const { return m_last_saved_quote_id; }
    std::optional<QString> last_saved_created_at() const { return m_last_saved_created_at; }
    std::optional<QString> last_saved_issued_at() const { return m_last_saved_issued_at; }
    void set_last_saved(std::optional<std::int64_t> quote_id, std::optional<QString> created_at,
                        std::optional<QString> issued_at);
    bool is_editing_item() const { return m_editing_item_index.has_value(); }
    std::optional<int> editing_item_index() const { return m_editing_item_index; }

    // The fields other screens set directly (the date after a save, the margin after a change
    // of the default) and that the tests drive.
    NoWheelComboBox *customer_combo() const { return m_customer_combo; }
    NoWheelComboBox *honorific_combo() const { return m_honorific_combo; }
    QCheckBox *register_customer_check() const { return m_register_check; }
    QLineEdit *project_edit() const { return m_project_edit; }
    QPlainTextEdit *notes_edit() const { return m_notes_edit; }
    NoScrollDateEdit *date_edit() const { return m_date_edit; }
    NoScrollDateEdit *deadline_edit() const { return m_deadline_edit; }
    QPushButton *deadline_auto_button() const { return m_deadline_auto_btn; }
    QLabel *deadline_hint_label() const { return m_deadline_hint; }
    QLabel *date_label() const { return m_date_label; }
    QLabel *deadline_label() const { return m_deadline_label; }
    QLineEdit *product_name_edit() const { return m_name_edit; }
    QLineEdit *shop_edit() const { return m_shop_edit; }
    QPlainTextEdit *detail_edit() const { return m_detail_edit; }
    QLabel *source_label() const { return m_source_label; }
    NoScrollDoubleSpinBox *cost_spin() const { return m_cost_spin; }
    NoScrollSpinBox *quantity_spin() const { return m_quantity_spin; }
    QLineEdit *unit_edit() const { return m_unit_edit; }
    NoScrollDoubleSpinBox *margin_spin() const { return m_margin_spin; }
    NoScrollSpinBox *round_unit_spin() const { return m_round_unit_spin; }
    NoWheelComboBox *round_mode_combo() const { return m_round_mode_combo; }
    QLabel *formula_label() const { return m_formula_label; }
    QCheckBox *tax_included_check() const { return m_tax_included_check; }
    QComboBox *tax_class_combo() const { return m_tax_class_combo; }
    NoScrollDoubleSpinBox *sale_spin() const { return m_sale_spin; }
    QLabel *subtotal_label() const { return m_subtotal_label; }
    QLabel *edit_status_label() const { return m_edit_status_label; }
    QPushButton *add_button() const { return m_add_btn; }
    QPushButton *cancel_edit_button() const { return m_cancel_edit_btn; }
    QListWidget *items_list() const { return m_items_list; }
    QLabel *total_label() const { return m_total_label; }
    QPushButton *finish_button() const { return m_finish_btn; }

public Q_SLOTS:
    // Text captured in the browser: field "product_name", "price", "product_detail" or
    // "shop_name"; source_url, when given, becomes the source of the line.
    void set_field(const QString &field_name, const QString &text, const QString &source_url = {});
    void set_header(const QString &customer_name, const QString &project_name, const QString &notes = {},
                    const QString &document_type = QStringLiteral("見積書"), const QString &date_value = {},
                    const QString &honorific = QStringLiteral("御中"));
    void set_items(const std::vector<LineItem> &items);
    void add_item_row(const LineItem &item);
    // Empties the line list; the total shows 0.
    void clear_items();
    void set_deadline(const QString &value);
    void reset_deadline();
    // An empty value means the default rounding.
    void set_tax_rounding(const QString &value);
    void refresh_customers();
    void refresh_document_type_labels();
    // "見積書を仕上げる": completes the header if needed, registers a new customer, then asks
    // for the preview.
    void finish();

Q_SIGNALS:
    // Forwarded from the preview dialog: a written PDF to show in an application tab.
    void open_pdf_in_app_requested(const QString &path);
    // The draft is complete; the preview dialog is to be opened with these values. Its
    // items_changed goes to set_items, tax_rounding_changed to set_tax_rounding, its saving to
    // save_draft and open_pdf_in_app_requested to this panel's signal of the same name.
    void preview_requested(const orvane::QuotePreviewRequest &request);

private:
    QWidget *build_header_card();
    QWidget *build_product_card();
    QWidget *build_items_card();

    void recalculate();
    void on_sale_price_edited();
    void update_subtotal();
    void update_formula(double sale_price);
    void update_total();
    void set_source_url(const QString &url);
    void on_add_clicked();
    void clear_product_form();
    void begin_edit(int row);
    void end_edit();
    void delete_row(int row);
    int row_of(const QListWidgetItem *item) const;
    QWidget *make_row_widget(QListWidgetItem *list_item, const LineItem &item);
    void select_customer_by_name(const QString &name);
    void on_customer_activated(int index);
    void update_register_check();
    void sync_deadline();
    void on_deadline_changed();
    void update_deadline_hint();
    void schedule_keep();
    TaxClass selected_tax_class() const;
    void select_tax_class(TaxClass tax_class);

    PromptsPtr m_prompts;
    bool m_keeps_draft = false;
    QTimer *m_keep_timer = nullptr;
    DraftSaver m_saver;

    // Draft state.
    std::optional<std::int64_t> m_current_quote_id;
    QList<std::int64_t> m_merged_quote_ids;
    std::optional<std::int64_t> m_last_saved_quote_id;
    std::optional<QString> m_last_saved_created_at;
    std::optional<QString> m_last_saved_issued_at;
    QString m_document_type = QStringLiteral("見積書");
    std::optional<QString> m_tax_rounding;
    QString m_current_source_url;
    std::optional<std::int64_t> m_current_inventory_mirror_id;
    QString m_current_item_invoice_number;
    std::optional<int> m_editing_item_index;
    bool m_deadline_manual = false;
    bool m_deadline_syncing = false;
    bool m_sale_price_syncing = false;
    // The margin, rounding unit and mode the user had chosen before a typed sale price (or a line
    // loaded for editing) took the fields over: they belong to that one line, and the form returns
    // to this choice once the line is added or the form cleared.
    struct PricingChoice
    {
        double margin_rate = 0;
        int round_unit = 1;
        int round_mode_index = 0;
    };
    std::optional<PricingChoice> m_choice_before_line;
    // The sale price shown was typed by the user, not calculated (the formula says so).
    bool m_sale_price_typed = false;
    PricingChoice current_pricing_choice() const;
    void restore_pricing_choice();
    // The records behind the list rows, in row order; loaded records keep their other fields.
    std::vector<LineItem> m_items;

    NoWheelComboBox *m_customer_combo = nullptr;
    NoWheelComboBox *m_honorific_combo = nullptr;
    QCheckBox *m_register_check = nullptr;
    QLineEdit *m_project_edit = nullptr;
    QLabel *m_date_label = nullptr;
    NoScrollDateEdit *m_date_edit = nullptr;
    QLabel *m_deadline_label = nullptr;
    NoScrollDateEdit *m_deadline_edit = nullptr;
    QPushButton *m_deadline_auto_btn = nullptr;
    QLabel *m_deadline_hint = nullptr;
    QPlainTextEdit *m_notes_edit = nullptr;

    QLineEdit *m_name_edit = nullptr;
    QLineEdit *m_shop_edit = nullptr;
    QPlainTextEdit *m_detail_edit = nullptr;
    QLabel *m_source_label = nullptr;
    NoScrollDoubleSpinBox *m_cost_spin = nullptr;
    NoScrollSpinBox *m_quantity_spin = nullptr;
    QLineEdit *m_unit_edit = nullptr;
    NoScrollDoubleSpinBox *m_margin_spin = nullptr;
    NoScrollSpinBox *m_round_unit_spin = nullptr;
    NoWheelComboBox *m_round_mode_combo = nullptr;
    QLabel *m_formula_label = nullptr;
    QCheckBox *m_tax_included_check = nullptr;
    QComboBox *m_tax_class_combo = nullptr;
    NoScrollDoubleSpinBox *m_sale_spin = nullptr;
    QLabel *m_subtotal_label = nullptr;
    QLabel *m_edit_status_label = nullptr;
    QPushButton *m_add_btn = nullptr;
    QPushButton *m_cancel_edit_btn = nullptr;

    QListWidget *m_items_list = nullptr;
    QLabel *m_total_label = nullptr;
    QPushButton *m_finish_btn = nullptr;
};

} // namespace orvane
