#include "startup/purchase_refresh.h"

#include "errors.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>

namespace orvane {

namespace {

std::mutex s_run_lock;
std::atomic<bool> s_running{false};

// Held for one whole run; the flag lets the start page tell a running sync without waiting.
class RunGuard
{
public:
    RunGuard()
        : m_lock(s_run_lock)
    {
        s_running = true;
    }
    ~RunGuard() { s_running = false; }
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;

private:
    std::lock_guard<std::mutex> m_lock;
};

QString text_of(const std::exception &e)
{
    return error_message(e);
}

} // namespace

PurchaseRefreshRun sync_and_match_logged(const char *when)
{
    const RunGuard guard;
    PurchaseRefreshRun run;
    try {
        run.sync = sync_purchases();
    } catch (const std::exception &e) {
        run.sync_failure = text_of(e);
    } catch (...) {
        run.sync_failure = QStringLiteral("unknown error");
    }
    if (run.sync_failure)
        std::fprintf(stderr, "purchase sync failed (%s): %s\n", when,
                     run.sync_failure->toLocal8Bit().constData());
    try {
        run.match = match_sales();
    } catch (const std::exception &e) {
        run.match_failure = text_of(e);
    } catch (...) {
        run.match_failure = QStringLiteral("unknown error");
    }
    if (run.match_failure)
        std::fprintf(stderr, "sales matching failed (%s): %s\n", when,
                     run.match_failure->toLocal8Bit().constData());
    return run;
}

PurchaseRefreshRun sync_and_match_throwing()
{
    const RunGuard guard;
    PurchaseRefreshRun run;
    run.sync = sync_purchases();
    run.match = match_sales();
    return run;
}

bool purchase_refresh_running()
{
    return s_running;
}

} // namespace orvane
