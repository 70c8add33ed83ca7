// The controller of the screen 「電子取引の保存」: its search, opening a kept PDF, a document's
// versions and history, the audit export, the check, received documents, archiving older documents
// as 後日保存, and the internal rule's template.
#pragma once

#include "archive/archive_check.h"
#include "archive/archive_dialogs.h"
#include "archive/archive_search.h"
#include "widgets/prompts.h"
#include "widgets/screen_service.h"

#include <QObject>
#include <QString>

namespace orvane {

class PageRouter;

// The marker that the user has read the note about older documents, in the data folder.
QString archive_notice_marker_path();

// The check with a progress box; the report. Used by the screen and after a restore.
ArchiveCheckReport run_archive_check(QWidget *parent);

class ArchiveScreen : public QObject
{
    Q_OBJECT
public:
    // Adds the screen and, when a router is given, the routes of its page actions.
    ArchiveScreen(ScreenService &screens, PageRouter *router, PromptsPtr prompts = standard_prompts(),
                  ArchiveDialogs dialogs = ArchiveDialogs::standard(), QObject *parent = nullptr);

    void install_routes(PageRouter &router);

    // The rows script of the current search.
    QString rows_script() const;
    const ArchiveQuery &query() const { return m_query; }

public Q_SLOTS:
    void on_archive_search_requested(const QString &json);
    void on_archive_open_requested(int file_id);
    void on_archive_history_requested(int file_id);
    void on_archive_export_requested();
    void on_archive_check_requested();
    void on_archive_add_received_requested();
    void on_archive_late_requested();
    void on_archive_late_dismiss_requested();
    void on_archive_rules_requested();

private:
    void refresh(const QString &error = {});

    ScreenService &m_screens;
    PromptsPtr m_prompts;
    ArchiveDialogs m_dialogs;
    ArchiveQuery m_query;
};

} // namespace orvane
