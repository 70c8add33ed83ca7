// The start page as the window shows it: the page built from the stored shortcuts and the count of
// purchase matches waiting for the user, and the dialog that edits one shortcut.
#pragma once

#include "db/records.h"

#include <QDialog>
#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>
#include <utility>

class QLineEdit;
class QPushButton;

namespace orvane {

// The start page rendered from the current database state and the stored theme. A failing count
// of pending matches shows no banner; the page is still built.
// sync_notice: the last companion sync's problem, for its banner (empty: none).
QString build_start_page_html(const QString &sync_notice = QString());

// The lowest free slot, or nothing when all 16 are taken.
std::optional<int> first_free_shortcut_slot(const QMap<int, Shortcut> &shortcuts);

// Trimmed, with "https://" in front unless it already starts with http:// or https://; empty text
// stays empty.
QString complete_shortcut_url(const QString &text);

// What "ショートカットに追加" proposes for the page on show.
struct ShortcutProposal
{
    QString label;
    QString url;
};

// From the address field's text when it holds any (no label: the user typed it), else from the
// page's own address and title; nothing when the page has no http(s) address.
std::optional<ShortcutProposal> propose_shortcut(const QString &address_text, const QUrl &page_url,
                                                 const QString &page_title);

class ShortcutEditDialog : public QDialog
{
    Q_OBJECT
public:
    ShortcutEditDialog(const QString &label, const QString &url, QWidget *parent = nullptr);

    // The trimmed label and URL.
    std::pair<QString, QString> get_values() const;

    QLineEdit *name_edit() const { return m_name_edit; }
    QLineEdit *url_edit() const { return m_url_edit; }
    QPushButton *save_button() const { return m_save_button; }

private:
    void on_save_requested();

    QLineEdit *m_name_edit = nullptr;
    QLineEdit *m_url_edit = nullptr;
    QPushButton *m_save_button = nullptr;
};

} // namespace orvane
