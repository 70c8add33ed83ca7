// The crash guard: an error that nothing else handles is logged, written to a crash file, shown in
// a dialog that can prepare a problem report mail, and the application goes on.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QString>
#include <exception>

class QPushButton;

namespace orvane {

namespace error_report {

// The longest error text put into a report mail (its end is kept).
inline constexpr int MAIL_ERROR_MAX_CHARS = 1600;

// Remembers the application's name and version (an empty value keeps the default "アプリ" / "?")
// and installs the handler for errors that escape everything else. Called first at start.
void install(const QString &app_name, const QString &app_version);

QString app_name();
QString app_version();

// Four lines, each ending in a line feed: application and version, local time, operating
// system, and the Qt version the application was built with.
QString environment_block();

// The error and where it surfaced, as text for the dialog, the file and the mail.
QString describe_exception(std::exception_ptr error, const QString &where = {});

// Appends an entry to the crash file (name + "_エラー.txt" on the Desktop in the home folder,
// else in the home folder, else in the working folder) and remembers its path. Returns the path,
// or empty when no folder could be written.
QString write_crash_file(const QString &error_text, const QString &environment);
QString last_crash_file();

// The mailto link of a problem report for the error text.
QString build_mailto(const QString &error_text);

// Opens the report mail in the user's mail program; a failure is only logged.
void open_report_mail(const QString &error_text);

// The whole handling of one error: log, standard error, crash file, and the dialog on the GUI
// thread when the application exists. Each step runs even when an earlier one failed.
void handle_error(const QString &error_text);

// The dialog that tells the user about the error.
class ErrorDialog : public QDialog
{
    Q_OBJECT
public:
    ErrorDialog(const QString &error_text, const QString &crash_file, const QString &environment,
                QWidget *parent = nullptr);

private:
    void on_copy_requested();

    QString m_error_text;
    QString m_environment;
    QPushButton *m_copy_button = nullptr;
};

} // namespace error_report

// The application object: an exception that escapes an event handler is caught at the event
// dispatch and handed to the crash guard, and the event loop goes on.
class OrvaneApplication : public QApplication
{
    Q_OBJECT
public:
    OrvaneApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace orvane
