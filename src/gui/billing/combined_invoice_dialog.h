// 「まとめて請求書を作成」: a customer, its closing rule and the period it proposes, the delivery
// notes in the period with their totals (billed ones shown, not tickable), the layout, and the
// button that creates one invoice from the ticked notes.
#pragma once

#include "billing/combined_invoice.h"
#include "widgets/prompts.h"

#include <QDialog>
#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QTableWidget;

namespace orvane {

class NoScrollDateEdit;
class NoScrollSpinBox;
class NoWheelComboBox;

class CombinedInvoiceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CombinedInvoiceDialog(QWidget *parent, PromptsPtr prompts = standard_prompts(),
                                   std::optional<std::int64_t> customer_id = std::nullopt);

    // The invoice the dialog created, once it has.
    std::optional<std::int64_t> created_invoice() const { return m_created; }

    // For tests and the controller: the parts a user works with.
    NoWheelComboBox *customer_combo() const { return m_customer_combo; }
    NoScrollDateEdit *from_edit() const { return m_from_edit; }
    NoScrollDateEdit *to_edit() const { return m_to_edit; }
    NoScrollDateEdit *due_edit() const { return m_due_edit; }
    NoScrollSpinBox *closing_day_spin() const { return m_closing_spin; }
    QTableWidget *note_table() const { return m_table; }
    QLabel *sum_label() const { return m_sum_label; }
    QPushButton *create_button() const { return m_create_btn; }
    void set_layout(CombinedLayout layout);

Q_SIGNALS:
    void invoice_created(std::int64_t invoice_id);

private:
    void on_customer_changed();
    void on_rule_changed();
    void reload_notes();
    void update_sum();
    void on_create();
    ClosingRule rule_from_fields() const;

    PromptsPtr m_prompts;
    NoWheelComboBox *m_customer_combo = nullptr;
    NoScrollSpinBox *m_closing_spin = nullptr;
    NoWheelComboBox *m_payment_month_combo = nullptr;
    NoScrollSpinBox *m_payment_day_spin = nullptr;
    NoScrollDateEdit *m_from_edit = nullptr;
    NoScrollDateEdit *m_to_edit = nullptr;
    NoScrollDateEdit *m_due_edit = nullptr;
    QTableWidget *m_table = nullptr;
    QLabel *m_empty_label = nullptr;
    QLabel *m_sum_label = nullptr;
    QButtonGroup *m_layout_group = nullptr;
    QPushButton *m_create_btn = nullptr;
    std::vector<DeliveryNote> m_notes;
    std::optional<std::int64_t> m_created;
    bool m_loading = false;
};

} // namespace orvane
