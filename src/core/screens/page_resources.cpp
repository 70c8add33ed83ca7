#include "screens/page_resources.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <stdexcept>

namespace orvane {

const QString &page_resource(const QString &file_name)
{
    static QMutex mutex;
    static QHash<QString, QString> cache;
    QMutexLocker lock(&mutex);
    const auto it = cache.constFind(file_name);
    if (it != cache.constEnd())
        return *it;
    QFile file(QStringLiteral(":/orvane/pages/") + file_name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error("page resource missing: " + file_name.toStdString());
    return *cache.insert(file_name, QString::fromUtf8(file.readAll()));
}

} // namespace orvane
