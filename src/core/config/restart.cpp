#include "restart.h"

#include <atomic>

namespace orvane {

namespace {
std::atomic<bool> s_restart{false};
}

void request_restart()
{
    s_restart.store(true);
}
bool should_restart()
{
    return s_restart.load();
}

} // namespace orvane
