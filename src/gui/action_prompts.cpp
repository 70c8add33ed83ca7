// The standard boxes of the record and output actions.
#include "action_prompts.h"

#include "dialogs.h"

#include <QMessageBox>
#include <QPushButton>

namespace orvane {

namespace {

bool standard_yes_no(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

InvoiceDeleteChoice standard_invoice_delete(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(title);
    box.setText(text);
    QPushButton *revert = box.addButton(QStringLiteral("見積に戻す（推奨）"), QMessageBox::AcceptRole);
    QPushButton *remove = box.addButton(QStringLiteral("完全に削除する"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(revert);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == revert)
        return InvoiceDeleteChoice::RevertToQuote;
    if (box.clickedButton() == remove)
        return InvoiceDeleteChoice::Delete;
    return InvoiceDeleteChoice::Cancel;
}

} // namespace

ActionPrompts ActionPrompts::standard()
{
    ActionPrompts prompts;
    prompts.info = [](QWidget *parent, const QString &title, const QString &text) {
        show_info(parent, title, text);
    };
    prompts.warning = [](QWidget *parent, const QString &title, const QString &text) {
        show_warning(parent, title, text);
    };
    prompts.ask_yes_no = standard_yes_no;
    prompts.ask_invoice_delete = standard_invoice_delete;
    return prompts;
}

QString record_display_name(const QString &customer_name, const QString &project_name)
{
    const QString none = QStringLiteral("(未入力)");
    return (customer_name.isEmpty() ? none : customer_name) + QStringLiteral(" / ") +
           (project_name.isEmpty() ? none : project_name);
}

} // namespace orvane
