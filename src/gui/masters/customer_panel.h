// The customer master's two native panels: the filtered list of customers and the edit form of
// one customer, whose fields the lookup browser's context menu can fill.
#pragma once

#include "db/records.h"
#include "masters/customer_csv.h"
#include "widgets/prompts.h"

#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace orvane {

class NoWheelComboBox;

// Every hiragana letter (U+3041 to U+3096) as its katakana (0x60 higher); everything else, the
// long-vowel mark included, stays.
QString hiragana_to_katakana(const QString &text);

// The Google results page for a name, the name form-encoded (spaces as "+").
QUrl customer_search_url(const QString &name);

// The customer list: a search field over the names, phone numbers and e-mail addresses, and one
// row per customer carrying its id.
class CustomerListPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerListPanel(QWidget *parent = nullptr);
    explicit CustomerListPanel(PromptsPtr prompts, QWidget *parent = nullptr);

    void refresh();
    // Remembers the highlighted customer (none for nullopt) and refreshes.
    void set_selected(std::optional<std::int64_t> customer_id);
    std::optional<std::int64_t> selected_id() const { return m_selected; }

    QLineEdit *search_field() const { return m_search; }
    QListWidget *list_widget() const { return m_list; }
    QPushButton *new_button() const { return m_new_btn; }
    QToolButton *csv_button() const { return m_csv_btn; }
    // The ids of the rows, in the order shown.
    QList<std::int64_t> shown_ids() const;

    // The entries of the CSV menu. The import refreshes the list and emits customers_changed
    // when it created at least one customer.
    void import_csv();
    void export_csv();
    // Replaces the wizard's exec() (tests work the wizard instead).
    void set_wizard_runner(std::function<void(CustomerImportWizard &)> run_wizard);

Q_SIGNALS:
    void customer_selected(std::int64_t customer_id);
    void new_customer_requested();
    void customers_changed();

private:
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
    QPushButton *m_new_btn = nullptr;
    QToolButton *m_csv_btn = nullptr;
    std::optional<std::int64_t> m_selected;
    PromptsPtr m_prompts;
    std::function<void(CustomerImportWizard &)> m_run_wizard;
};

// The edit form of one customer: new (no id) until saved or loaded, editing afterwards.
class CustomerPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerPanel(PromptsPtr prompts = standard_prompts(), QWidget *parent = nullptr);

    // Puts the trimmed text into the field of a context-menu key (furigana as katakana); an
    // unknown key does nothing.
    void set_field(const QString &field_key, const QString &text, const QString &source_address = {});
    // Nothing when the customer no longer exists.
    void load_customer(std::int64_t customer_id);
    void clear_form();

    // The form's buttons.
    void search_by_name();
    // The two 🔍 of postal code and address: each fills the other field when the lookup has one
    // answer, and changes nothing otherwise.
    void lookup_address();
    void lookup_postal_code();
    void save();
    void delete_current();
    // 「まとめて請求書を作成」 for the customer in the form: unsaved changes are settled first, so
    // the invoice is addressed to the customer as stored.
    void request_combined_invoice();

    // The form differs from the customer as loaded (or from the empty form of a new one).
    bool has_unsaved_changes() const;
    // Before the form is left (another customer, a new one, the tab or the application closed):
    // unsaved changes are saved, dropped or kept on the user's answer to 「変更を保存しますか」.
    // True when the form may be left; false on キャンセル or when the save failed.
    bool settle_unsaved_changes();

    std::optional<std::int64_t> customer_id() const { return m_customer_id; }
    // The line edit of a context-menu key, nullptr for any other key.
    QLineEdit *field(const QString &field_key) const;
    NoWheelComboBox *honorific_combo() const { return m_honorific; }
    QPlainTextEdit *notes_edit() const { return m_notes; }
    QLabel *status_badge() const { return m_status; }
    QPushButton *save_button() const { return m_save_btn; }
    QPushButton *delete_button() const { return m_delete_btn; }
    QPushButton *combined_invoice_button() const { return m_billing_btn; }
    QPushButton *new_button() const { return m_new_btn; }
    QPushButton *search_button() const { return m_search_btn; }
    QPushButton *postal_lookup_button() const { return m_postal_lookup_btn; }
    QPushButton *address_lookup_button() const { return m_address_lookup_btn; }
    // The postal database the two lookups read; the shipped one unless a test sets another.
    void set_postal_db_path(const QString &path) { m_postal_db_path = path; }

Q_SIGNALS:
    void customers_changed();
    void open_search_requested(const QUrl &address);
    void combined_invoice_requested(std::int64_t customer_id);

private:
    void set_editing(bool editing);
    void convert_furigana();
    // The customer the fields describe, trimmed as it is stored.
    Customer form_values() const;
    // False when the name is missing or the store refused.
    bool store_form();
    static bool same_values(const Customer &a, const Customer &b);
    // The postal database's path, or empty after telling the user (once) that it is missing.
    QString postal_db_or_tell();

    PromptsPtr m_prompts;
    std::optional<std::int64_t> m_customer_id;
    // What the fields held when the customer was loaded, saved or the form emptied.
    Customer m_shown;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_furigana = nullptr;
    QLineEdit *m_contact = nullptr;
    QLineEdit *m_postal = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_phone = nullptr;
    QLineEdit *m_fax = nullptr;
    QLineEdit *m_email = nullptr;
    NoWheelComboBox *m_honorific = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_search_btn = nullptr;
    QPushButton *m_postal_lookup_btn = nullptr;
    QPushButton *m_address_lookup_btn = nullptr;
    QString m_postal_db_path;
    QPushButton *m_new_btn = nullptr;
    QPushButton *m_save_btn = nullptr;
    QPushButton *m_delete_btn = nullptr;
    QPushButton *m_billing_btn = nullptr;
    bool m_converting = false;
};

} // namespace orvane
