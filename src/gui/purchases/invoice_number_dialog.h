// The dialog in which the user records a shop's invoice registration number, for one row (a sales
// line or a purchase) or for every row of the same shop, with the National Tax Agency lookup and
// the clipboard at hand.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orvane {

inline const QString SCOPE_ITEM = QStringLiteral("item");
inline const QString SCOPE_SHOP = QStringLiteral("shop");

class InvoiceNumberDialog : public QDialog
{
    Q_OBJECT
public:
    // shop: the shop name (empty when unknown); own_number: the number saved for this row only;
    // shop_number: the shop's number; open_url opens an address in a new tab of the browser.
    InvoiceNumberDialog(const QString &shop, const QString &own_number, const QString &shop_number,
                        std::function<void(const QString &)> open_url,
                        const QString &item_label = QStringLiteral("この商品だけ"),
                        QWidget *parent = nullptr);

    QString scope() const;
    // (scope, number) once accepted; an empty number deletes the scope's number.
    std::optional<std::pair<QString, QString>> result() const { return m_result; }

    // The parts the tests work with.
    QLineEdit *number_field() const { return m_field; }
    QLabel *status_label() const { return m_status; }
    QLabel *scope_note() const { return m_note; }
    QRadioButton *item_choice() const { return m_item; }
    QRadioButton *shop_choice() const { return m_shop_choice; }
    QPushButton *lookup_button() const { return m_lookup; }
    QPushButton *clipboard_button() const { return m_clipboard; }
    QPushButton *save_button() const { return m_save; }
    QPushButton *delete_button() const { return m_delete; }

private:
    QString saved_in_scope() const;
    void update_state();
    void on_save();

    QString m_shop;
    QString m_own;
    QString m_shop_number;
    std::function<void(const QString &)> m_open_url;
    std::optional<std::pair<QString, QString>> m_result;
    QLineEdit *m_field = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_note = nullptr;
    QRadioButton *m_item = nullptr;
    QRadioButton *m_shop_choice = nullptr;
    QPushButton *m_lookup = nullptr;
    QPushButton *m_clipboard = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_delete = nullptr;
};

} // namespace orvane
