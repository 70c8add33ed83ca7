// The backup dialog (make a backup by hand, restore one) and the daily backup when the main
// window closes.
#pragma once

#include <QDialog>
#include <functional>

class QPushButton;

namespace orvane {

class BackupDialog : public QDialog
{
    Q_OBJECT

public:
    // Asks the user for a file; returns an empty string when cancelled.
    using FileChooser = std::function<QString(QWidget *parent, const QString &start)>;

    explicit BackupDialog(QWidget *parent = nullptr);

    // The file dialogs are replaceable so the dialog can be driven without a person.
    void set_save_file_chooser(FileChooser chooser) { m_choose_save = std::move(chooser); }
    void set_open_file_chooser(FileChooser chooser) { m_choose_open = std::move(chooser); }

    QPushButton *create_button() const { return m_create_button; }
    QPushButton *restore_button() const { return m_restore_button; }

private Q_SLOTS:
    void on_create_requested();
    void on_restore_requested();

private:
    void on_restore_finished();

    QPushButton *m_create_button = nullptr;
    QPushButton *m_restore_button = nullptr;
    FileChooser m_choose_save;
    FileChooser m_choose_open;
};

// Makes the daily backup when none was made today and, when one was made, tells the user in a box
// that is shown at once (the window is about to close). Never throws.
void run_daily_backup_on_close(QWidget *parent);

} // namespace orvane
