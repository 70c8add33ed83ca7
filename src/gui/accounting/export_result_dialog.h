// Where the accounting file went: the count of rows, the full path, and a button that opens its
// folder in the desktop's file manager.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace orvane {

class ExportResultDialog : public QDialog
{
    Q_OBJECT
public:
    // open_folder: opens a folder (the desktop's file manager unless given).
    ExportResultDialog(QWidget *parent, int count, const QString &path,
                       std::function<void(const QString &folder)> open_folder = {});

    QLabel *message_label() const { return m_message; }
    QLabel *path_label() const { return m_path; }
    QPushButton *open_folder_button() const { return m_open; }

private:
    QLabel *m_message = nullptr;
    QLabel *m_path = nullptr;
    QPushButton *m_open = nullptr;
};

} // namespace orvane
