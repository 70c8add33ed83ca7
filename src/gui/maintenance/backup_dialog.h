// The backup dialog (make a backup by hand, restore one) and the daily backup when the main
// window closes.
#pragma once

#include "widgets/prompts.h"

#include <QDialog>

class QPushButton;

namespace orvane {

class BackupDialog : public QDialog
{
    Q_OBJECT

public:
    // Its boxes and file dialogs go through prompts, so it can be driven without a person.
    explicit BackupDialog(QWidget *parent = nullptr, PromptsPtr prompts = standard_prompts());

    QPushButton *create_button() const { return m_create_button; }
    QPushButton *restore_button() const { return m_restore_button; }

private Q_SLOTS:
    void on_create_requested();
    void on_restore_requested();

private:
    void on_restore_finished();

    QPushButton *m_create_button = nullptr;
    QPushButton *m_restore_button = nullptr;
    PromptsPtr m_prompts;
};

// Makes the daily backup when none was made today and, when one was made, tells the user in a box
// that is shown at once (the window is about to close). Never throws.
void run_daily_backup_on_close(QWidget *parent);
void run_daily_backup_on_close(QWidget *parent, Prompts &prompts);

} // namespace orvane
