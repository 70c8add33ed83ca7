// How a row of archive_files becomes an ArchivedFile, shared by the store, the search and the check.
// Not part of the archive's interface.
#pragma once

#include "archive/archive_store.h"

#include <SQLiteCpp/Statement.h>

namespace orvane {

// The statement's columns 0–17 in the order id, source, document_id, document_type,
// document_number, issue_date, total, net_10, tax_10, net_8, tax_8, counterparty, version, late,
// file_name, size, sha256, created_at.
ArchivedFile read_archived_file(SQLite::Statement &st);

} // namespace orvane
