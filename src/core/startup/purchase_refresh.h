// The purchase sync followed by the sales matching, as the application runs it at start (on a
// worker, after the window is shown), at exit and from "↻ 更新". One run at a time in the process:
// every run holds the same lock, so a second caller waits for the first instead of syncing the
// same rows beside it.
#pragma once

#include "purchases/haverlit_sync.h"
#include "purchases/sales_matching.h"

#include <optional>

namespace orvane {

struct PurchaseRefreshRun
{
    SyncResult sync;
    MatchResult match;
    std::optional<QString> sync_failure;  // the sync threw (start-up and exit go on)
    std::optional<QString> match_failure; // the matching threw
};

// Sync, then matching over what is stored even when the sync failed. Never throws: failures are
// written to standard error with `when` and returned.
PurchaseRefreshRun sync_and_match_logged(const char *when);

// Sync, then matching; throws on the first failure (the report box of "↻ 更新" shows it).
PurchaseRefreshRun sync_and_match_throwing();

// Whether a run holds the lock at this moment.
bool purchase_refresh_running();

} // namespace orvane
