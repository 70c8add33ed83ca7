// The application's boxes and dialogs behind the prompts interface.
#include "widgets/prompts.h"

#include "widgets/dialogs.h"
#include "browser/external_browser.h"

#include <QFileDialog>
#include <QPushButton>

namespace orvane {

namespace {

class StandardPrompts : public Prompts
{
public:
    void info(QWidget *parent, const QString &title, const QString &text,
              std::function<void()> on_closed) override
    {
        show_info(parent, title, text, std::move(on_closed));
    }

    void warning(QWidget *parent, const QString &title, const QString &text) override
    {
        show_warning(parent, title, text);
    }

    QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                    const QString &text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button) override
    {
        QMessageBox box(icon, title, text, buttons, parent);
        // Names in the texts come from web pages: shown as they read, never taken for markup.
        box.setTextFormat(Qt::PlainText);
        // Readable in every theme: the sheet set on the box wins over any ancestor's.
        box.setStyleSheet(message_box_style());
        if (default_button != QMessageBox::NoButton)
            box.setDefaultButton(default_button);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }

    int choose(QWidget *parent, const QString &title, const QString &text, const QList<PromptButton> &buttons,
               int default_index) override
    {
        QMessageBox box(parent);
        box.setIcon(QMessageBox::NoIcon);
        box.setWindowTitle(title);
        box.setTextFormat(Qt::PlainText);
        box.setText(text);
        box.setStyleSheet(message_box_style());
        QList<QPushButton *> made;
        for (const PromptButton &button : buttons) {
            made << box.addButton(button.text, button.role);
            if (button.role == QMessageBox::RejectRole && !box.escapeButton())
                box.setEscapeButton(made.last());
        }
        if (default_index >= 0 && default_index < made.size())
            box.setDefaultButton(made[default_index]);
        box.exec();
        return static_cast<int>(made.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
    }

    QString choose_save_path(QWidget *parent, const QString &title, const QString &start,
                             const QString &filter) override
    {
        const QString chosen = QFileDialog::getSaveFileName(parent, title, start_in(start), filter);
        remember_dialog_choice(chosen);
        return chosen;
    }

    QString choose_open_path(QWidget *parent, const QString &title, const QString &start,
                             const QString &filter) override
    {
        const QString chosen = QFileDialog::getOpenFileName(parent, title, start_in(start), filter);
        remember_dialog_choice(chosen);
        return chosen;
    }

    bool open_mail(const QString &to, const QString &subject, const QString &body) override
    {
        return open_mailto_compose(to, subject, body);
    }
};

} // namespace

PromptsPtr standard_prompts()
{
    static const PromptsPtr s_standard = std::make_shared<StandardPrompts>();
    return s_standard;
}

} // namespace orvane
