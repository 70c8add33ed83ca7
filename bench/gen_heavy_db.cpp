// Writes the heavy user's database (see heavy_db.h) to the file named on the command line.
#include "heavy_db.h"

#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <database file>\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QElapsedTimer timer;
    timer.start();
    try {
        orvane::bench::generate_heavy_database(path);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("wrote %s in %lld ms\n", argv[1], static_cast<long long>(timer.elapsed()));
    return 0;
}
