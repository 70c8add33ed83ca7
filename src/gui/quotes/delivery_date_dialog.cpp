#include "quotes/delivery_date_dialog.h"

#include "widgets/widgets.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvane {

DeliveryDateDialog::DeliveryDateDialog(QWidget *parent, const QDate &default_date)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("納品書の納品日"));
    setModal(true);

    auto *layout = new QVBoxLayout(this);
    auto *text =
        plain_label(QStringLiteral("納品日を選んでください。納品書の日付と「納品日」に載ります。"), this);
    text->setWordWrap(true);
    layout->addWidget(text);

    m_date_edit = new NoScrollDateEdit(this);
    m_date_edit->setCalendarPopup(true);
    m_date_edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_date_edit->setDate(default_date.isValid() ? default_date : QDate::currentDate());
    layout->addWidget(m_date_edit);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("納品書を出す"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString DeliveryDateDialog::selected_date() const
{
    return m_date_edit->date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace orvane
