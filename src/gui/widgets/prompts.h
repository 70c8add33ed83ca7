// The one way the application tells and asks the user: deferred information and warning boxes,
// synchronous questions, file dialogs and the hand-off to the mail program, behind one interface
// so that tests answer and record them instead of showing windows.
#pragma once

#include "errors.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

class QWidget;

namespace orvane {

// A button of a box with texts of its own.
struct PromptButton
{
    QString text;
    QMessageBox::ButtonRole role = QMessageBox::ActionRole;
};

class Prompts
{
public:
    virtual ~Prompts() = default;

    // Shown one event-loop turn later (show_info / show_warning); on_closed runs once the user
    // closed the box.
    virtual void info(QWidget *parent, const QString &title, const QString &text,
                      std::function<void()> on_closed = {}) = 0;
    virtual void warning(QWidget *parent, const QString &title, const QString &text) = 0;

    // A synchronous box in the fixed message-box style; the button pressed.
    virtual QMessageBox::StandardButton ask(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                            const QString &text, QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton default_button) = 0;
    // A synchronous box without icon with buttons of its own texts: the index of the one pressed,
    // -1 when it was closed another way.
    virtual int choose(QWidget *parent, const QString &title, const QString &text,
                       const QList<PromptButton> &buttons, int default_index) = 0;

    // File dialogs starting at start (a folder or a proposed path); empty when cancelled.
    virtual QString choose_save_path(QWidget *parent, const QString &title, const QString &start,
                                     const QString &filter) = 0;
    virtual QString choose_open_path(QWidget *parent, const QString &title, const QString &start,
                                     const QString &filter) = 0;

    // A new message in the default mail program; false when it could not be opened.
    virtual bool open_mail(const QString &to, const QString &subject, const QString &body) = 0;

    // A question with Yes and No; true for Yes.
    bool ask_yes_no(QWidget *parent, const QString &title, const QString &text,
                    QMessageBox::StandardButton default_button = QMessageBox::Yes)
    {
        return ask(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
                   default_button) == QMessageBox::Yes;
    }
    // A box with one OK button shown at once, where a deferred one would never be seen (the
    // window is closing) or the caller must wait for it.
    void tell(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
    {
        ask(parent, icon, title, text, QMessageBox::Ok, QMessageBox::Ok);
    }
};

using PromptsPtr = std::shared_ptr<Prompts>;

// The application's boxes and dialogs.
PromptsPtr standard_prompts();

// Runs fn; a failure becomes a warning titled title with its message instead of an action ended
// halfway unseen. True when fn ran through.
template <typename Fn> bool guarded(Prompts &prompts, QWidget *parent, const QString &title, Fn &&fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception &e) {
        prompts.warning(parent, title, error_message(e));
        return false;
    }
}

} // namespace orvane
