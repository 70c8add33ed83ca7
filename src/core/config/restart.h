// The process-wide restart flag: set by a restore, read by main after the event loop ends.
#pragma once

namespace orvane {

void request_restart();
bool should_restart();

} // namespace orvane
