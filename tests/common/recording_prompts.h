// The prompts of the tests: every box, question, file dialog and mail is recorded, and answered
// from what the test set beforehand; nothing is shown.
#pragma once

#include "widgets/prompts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace orvane::test {

struct Shown
{
    QString title;
    QString text;
    bool operator==(const Shown &) const = default;
};

struct Mail
{
    QString to;
    QString subject;
    QString body;
};

class RecordingPrompts : public Prompts
{
public:
    // Deferred and synchronous boxes with only OK, by their kind; the questions of ask (other
    // buttons) and choose; and all of them in the order shown.
    QList<Shown> infos, warnings, questions, all;
    // The information and warning boxes alone, in the order shown.
    QList<Shown> boxes;
    // Answers of ask, used in order; when none is left, fallback (NoButton: the negative one, No
    // or Cancel).
    QList<QMessageBox::StandardButton> answers;
    QMessageBox::StandardButton fallback = QMessageBox::NoButton;
    // The default button each question of ask offered.
    QList<QMessageBox::StandardButton> defaults;
    // The answer of choose (-1: closed).
    int choice = -1;
    // File dialogs: the start each was opened with, and the path they answer.
    QStringList save_starts, open_starts, dialog_titles;
    QString save_answer, open_answer;
    // What deferred information boxes would run once closed; run_closes() plays the user's OK.
    QList<std::function<void()>> pending_closes;
    // Mails handed over, and whether the mail program opens.
    QList<Mail> mails;
    bool mail_opens = true;

    void answer_yes(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            answers << QMessageBox::Yes;
    }
    // Yes for true, No for false, in order.
    void set_answers(const QList<bool> &yes)
    {
        answers.clear();
        for (bool answer : yes)
            answers << (answer ? QMessageBox::Yes : QMessageBox::No);
    }
    void answer_no(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            answers << QMessageBox::No;
    }
    void clear()
    {
        infos.clear();
        warnings.clear();
        questions.clear();
        defaults.clear();
        all.clear();
        boxes.clear();
        answers.clear();
        save_starts.clear();
        open_starts.clear();
        dialog_titles.clear();
        mails.clear();
    }

    void info(QWidget *, const QString &title, const QString &text, std::function<void()> on_closed) override
    {
        infos.append({title, text});
        boxes.append({title, text});
        all.append({title, text});
        if (on_closed)
            pending_closes << std::move(on_closed);
    }
    void run_closes()
    {
        const QList<std::function<void()>> closes = std::exchange(pending_closes, {});
        for (const auto &close : closes)
            close();
    }
    void warning(QWidget *, const QString &title, const QString &text) override
    {
        warnings.append({title, text});
        boxes.append({title, text});
        all.append({title, text});
    }
    QMessageBox::StandardButton ask(QWidget *, QMessageBox::Icon icon, const QString &title,
                                    const QString &text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button) override
    {
        all.append({title, text});
        if (buttons == QMessageBox::Ok) {
            (icon == QMessageBox::Information || icon == QMessageBox::NoIcon ? infos : warnings)
                .append({title, text});
            boxes.append({title, text});
            return QMessageBox::Ok;
        }
        questions.append({title, text});
        defaults << default_button;
        if (!answers.isEmpty())
            return answers.takeFirst();
        if (fallback != QMessageBox::NoButton)
            return fallback;
        return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Cancel;
    }
    int choose(QWidget *, const QString &title, const QString &text, const QList<PromptButton> &,
               int) override
    {
        all.append({title, text});
        questions.append({title, text});
        return choice;
    }
    QString choose_save_path(QWidget *, const QString &title, const QString &start, const QString &) override
    {
        dialog_titles << title;
        save_starts << start;
        return save_answer;
    }
    QString choose_open_path(QWidget *, const QString &title, const QString &start, const QString &) override
    {
        dialog_titles << title;
        open_starts << start;
        return open_answer;
    }
    bool open_mail(const QString &to, const QString &subject, const QString &body) override
    {
        mails.append({to, subject, body});
        return mail_opens;
    }
};

} // namespace orvane::test
