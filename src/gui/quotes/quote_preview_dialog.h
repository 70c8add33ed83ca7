// The last step of a quote or invoice: the document as it will print, beside the reordering of
// its lines, fixed-price lines by hand, from the product master or from stock, the fitting of the
// tax-inclusive total to a round figure, saving and the PDF, mail and fax outputs.
#pragma once

#include "db/records.h"
#include "documents/document_lifecycle.h"
#include "documents/preview_state.h"
#include "documents/quote_render.h"
#include "money/money.h"
#include "widgets/prompts.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTextEdit;
class QToolButton;

namespace orvane {

class NoScrollComboBox;
class NoScrollDoubleSpinBox;
class NoScrollSpinBox;
class QuotePanel;
struct QuotePreviewRequest;

class QuotePreviewDialog : public QDialog
{
    Q_OBJECT
public:
    // The panel is the dialog's parent and saves the draft (save_draft returns what was stored;
    // without a panel nothing ever is). The dialog works on its own copy of the lines and asks the
    // user through prompts (nothing: the panel's).
    QuotePreviewDialog(const QuotePreviewRequest &request, QuotePanel *panel, PromptsPtr prompts = nullptr);
    ~QuotePreviewDialog() override;

    // The current state, as the panel would receive it.
    std::vector<LineItem> items() const;
    // The editable state behind the widgets.
    const PreviewState &state() const { return m_state; }
    TaxRounding tax_rounding() const { return m_state.tax_rounding(); }
    std::optional<std::int64_t> quote_id() const { return m_state.quote_id(); }
    QString date() const { return m_state.date(); }
    bool is_saved() const { return m_saved; }
    bool is_adjust_pending() const { return m_state.is_adjust_pending(); }
    std::optional<int> editing_index() const { return m_state.editing_index(); }
    std::optional<std::int64_t> current_stock_id() const { return m_stock_id; }
    QString adjust_note() const { return m_state.adjust_note(); }
    QString rendered_html() const { return m_rendered_html; }

    // The document of the current state.
    QuoteDocument document() const;
    // Renders the document again from the current state and shows it.
    void render_document();

    // The PDF of the current document (persisting an unsaved draft first); the written path, or
    // an empty text when nothing was written. Saved, faxed or mailed (mail_recipient given) it is
    // kept in the electronic-transaction archive first.
    QString write_document_pdf(bool ask_path, bool with_fax_cover,
                               const std::optional<QString> &mail_recipient = std::nullopt);
    // An unsaved draft saved (a warning when it has no lines); false when it is not saved.
    bool ensure_persisted();

    // The widgets, for the main window's style sheet and for the tests.
    QTextEdit *preview_view() const { return m_view; }
    QListWidget *items_list() const { return m_list; }
    QPushButton *up_button() const { return m_up_btn; }
    QPushButton *down_button() const { return m_down_btn; }
    NoScrollComboBox *product_picker() const { return m_product_picker; }
    NoScrollComboBox *stock_picker() const { return m_stock_picker; }
    QLineEdit *name_edit() const { return m_name_edit; }
    NoScrollSpinBox *quantity_spin() const { return m_quantity_spin; }
    QLineEdit *unit_edit() const { return m_unit_edit; }
    NoScrollDoubleSpinBox *price_spin() const { return m_price_spin; }
    NoScrollDoubleSpinBox *cost_spin() const { return m_cost_spin; }
    NoScrollDoubleSpinBox *tax_included_spin() const { return m_tax_in_spin; }
    QLabel *edit_status_label() const { return m_edit_status; }
    QLabel *total_preview_label() const { return m_total_preview; }
    QPushButton *add_button() const { return m_add_btn; }
    QPushButton *cancel_button() const { return m_cancel_btn; }
    QPushButton *save_product_button() const { return m_save_product_btn; }
    QLabel *current_total_label() const { return m_current_total; }
    NoScrollDoubleSpinBox *target_spin() const { return m_target_spin; }
    QPushButton *fit_button() const { return m_fit_btn; }
    QPushButton *undo_adjust_button() const { return m_undo_btn; }
    QPushButton *save_button() const { return m_save_btn; }
    QPushButton *save_close_button() const { return m_save_close_btn; }
    QToolButton *pdf_button() const { return m_pdf_btn; }
    QMenu *pdf_menu() const { return m_pdf_menu; }

    // Row actions of the line list (double click / context menu).
    void load_line(int row);
    void delete_line(int row);

Q_SIGNALS:
    // The whole current list of lines, a copy.
    void items_changed(const std::vector<orvane::LineItem> &items);
    // The new tax rounding (null: the default).
    void tax_rounding_changed(const orvane::TaxRounding &value);
    // Show this PDF file in an application tab.
    void open_pdf_in_app_requested(const QString &path);

private:
    QWidget *build_reorder_section();
    QWidget *build_line_form();
    QWidget *build_footer();

    void refresh_list();
    void refresh_undo_button();
    void refresh_current_total();
    void update_total_preview();
    void rebuild_product_picker();
    void rebuild_stock_picker();
    void lines_changed();

    void move_selected(int delta);
    void on_product_picked(int index);
    void on_stock_picked(int index);
    void on_tax_included_changed(double value);
    void on_add_clicked();
    void on_save_product_clicked();
    void on_fit_clicked();
    void on_undo_adjust_clicked();
    void end_editing();
    void clear_form();
    // Tells the panel of the rounding when the state switched it since before.
    void tell_rounding_switches(int before);
    void reset_pickers();

    bool persist();
    void on_save_clicked();
    void on_save_close_clicked();
    void on_pdf_save_as();
    void on_pdf_open();
    void on_pdf_fax_open();
    // Hands a written PDF to the main window and tells where it went.
    void open_in_app(const QString &path);
    void on_pdf_mail();

    QuotePanel *m_panel = nullptr;
    PromptsPtr m_prompts;

    PreviewState m_state;
    // The form's stock purchase and whether the draft was saved once.
    std::optional<std::int64_t> m_stock_id;
    TaxClass m_tax_class = TaxClass::Standard;
    bool m_saved = false;
    QString m_rendered_html;

    std::vector<Product> m_products;
    std::vector<Purchase> m_stock;

    QTextEdit *m_view = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_up_btn = nullptr;
    QPushButton *m_down_btn = nullptr;
    NoScrollComboBox *m_product_picker = nullptr;
    NoScrollComboBox *m_stock_picker = nullptr;
    QLineEdit *m_name_edit = nullptr;
    NoScrollSpinBox *m_quantity_spin = nullptr;
    QLineEdit *m_unit_edit = nullptr;
    NoScrollDoubleSpinBox *m_price_spin = nullptr;
    NoScrollDoubleSpinBox *m_cost_spin = nullptr;
    NoScrollDoubleSpinBox *m_tax_in_spin = nullptr;
    QLabel *m_edit_status = nullptr;
    QLabel *m_total_preview = nullptr;
    QPushButton *m_add_btn = nullptr;
    QPushButton *m_cancel_btn = nullptr;
    QPushButton *m_save_product_btn = nullptr;
    QLabel *m_current_total = nullptr;
    NoScrollDoubleSpinBox *m_target_spin = nullptr;
    QPushButton *m_fit_btn = nullptr;
    QPushButton *m_undo_btn = nullptr;
    QPushButton *m_save_btn = nullptr;
    QPushButton *m_save_close_btn = nullptr;
    QToolButton *m_pdf_btn = nullptr;
    QMenu *m_pdf_menu = nullptr;
};

// Opens the preview for the panel's request the way the panel expects it: application-modal
// without blocking, maximized, deleted when closed, its lines and rounding going back to the
// panel and its save and PDF requests forwarded as the panel's own signals.
QuotePreviewDialog *open_quote_preview(QuotePanel *panel, const QuotePreviewRequest &request);

} // namespace orvane
