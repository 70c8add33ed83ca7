// The boxes and questions of the record and output actions, as replaceable functions: the
// application shows the standard boxes, tests answer and record them.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace orvane {

// The answer of the box shown before an invoice is deleted.
enum class InvoiceDeleteChoice {
    RevertToQuote,
    Delete,
    Cancel,
};

struct ActionPrompts
{
    // Deferred information and warning boxes (show_info / show_warning).
    std::function<void(QWidget *parent, const QString &title, const QString &text)> info;
    std::function<void(QWidget *parent, const QString &title, const QString &text)> warning;
    // A modal question with Yes and No; true for Yes.
    std::function<bool(QWidget *parent, const QString &title, const QString &text)> ask_yes_no;
    // The three-button box before an invoice is deleted.
    std::function<InvoiceDeleteChoice(QWidget *parent, const QString &title, const QString &text)>
        ask_invoice_delete;

    // The application's boxes.
    static ActionPrompts standard();
};

// A record named in messages: customer and project joined by " / ", each "(未入力)" when empty.
QString record_display_name(const QString &customer_name, const QString &project_name);

} // namespace orvane
