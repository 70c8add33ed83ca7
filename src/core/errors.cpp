#include "errors.h"

#include "config/config.h"
#include "storage/disk_space.h"

namespace orvane {

QString error_message(const std::exception &e)
{
    if (const auto *ours = dynamic_cast<const Error *>(&e))
        return ours->message();
    if (const std::optional<QString> disk = database_disk_problem(e, config::paths().data_dir))
        return *disk;
    return QString::fromUtf8(e.what());
}

} // namespace orvane
