// The archive screen's dialogs: the period of an audit export, a received document (dropped or
// chosen, with date, amount and counterparty, prefilled from a purchase of the ledger), a
// document's versions and history, and the check's report.
#pragma once

#include "archive/archive_store.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace orvane {

struct ReceivedInput
{
    QString path; // the PDF
    QDate date;
    std::int64_t amount = 0;
    QString counterparty;
    QString number;
};

// A purchase of the ledger that a received document can be prefilled from.
struct ReceivedChoice
{
    QString label;
    QDate date;
    std::int64_t amount = 0;
    QString counterparty;
};

class ReceivedDocumentDialog : public QDialog
{
    Q_OBJECT
public:
    ReceivedDocumentDialog(QWidget *parent, std::vector<ReceivedChoice> purchases);

    // The input as typed; nothing with the reason in error when it is not complete.
    std::optional<ReceivedInput> input(QString *error) const;
    void set_path(const QString &path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void on_choose_clicked();
    void on_purchase_chosen(int index);
    void on_accept_clicked();

    std::vector<ReceivedChoice> m_purchases;
    QLabel *m_file = nullptr;
    QString m_path;
    QComboBox *m_purchase = nullptr;
    QDateEdit *m_date = nullptr;
    QLineEdit *m_amount = nullptr;
    QLineEdit *m_party = nullptr;
    QLineEdit *m_number = nullptr;
};

// The dialogs the controller uses, replaceable in tests; empty ones are the real ones.
struct ArchiveDialogs
{
    // The period of an audit export; nothing when cancelled.
    std::function<std::optional<std::pair<QDate, QDate>>(QWidget *parent)> ask_period;
    // A received document; nothing when cancelled.
    std::function<std::optional<ReceivedInput>(QWidget *parent, const std::vector<ReceivedChoice> &)>
        ask_received;
    // A document's versions and history; open(file_id) opens a version.
    std::function<void(QWidget *parent, const std::vector<ArchivedFile> &versions,
                       const std::vector<std::vector<ArchiveEventRow>> &events,
                       const std::function<void(std::int64_t)> &open)>
        show_history;
    // A long text (the check's report) in a box that scrolls.
    std::function<void(QWidget *parent, const QString &title, const QString &text, bool warning)> show_report;

    static ArchiveDialogs standard();
};

// The history as the dialog shows it (HTML of Qt's rich-text subset): one block per version with its
// events, newest version first.
QString archive_history_html(const std::vector<ArchivedFile> &versions,
                             const std::vector<std::vector<ArchiveEventRow>> &events);

} // namespace orvane
