#include "screens/page_resources.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <map>
#include <stdexcept>

namespace orvane {

const QString &page_resource(const QString &file_name)
{
    static QMutex mutex;
    // A node-based map: the references handed out stay valid while later names are added (a
    // QHash moves its elements when it grows).
    static std::map<QString, QString> cache;
    QMutexLocker lock(&mutex);
    const auto it = cache.find(file_name);
    if (it != cache.end())
        return it->second;
    QFile file(QStringLiteral(":/orvane/pages/") + file_name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("page resource missing: " + file_name.toStdString());
    return cache.emplace(file_name, QString::fromUtf8(file.readAll())).first->second;
}

} // namespace orvane
