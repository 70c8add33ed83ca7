// Writes a companion ledger database (see companion_db.h) to the file named on the command line; with
// a heavy database as second argument, the companion lists exactly that database's synced purchases.
#include "companion_db.h"

#include <QElapsedTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <companion file> [heavy database file]\n", argv[0]);
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    try {
        orvane::bench::generate_companion_database(QString::fromLocal8Bit(argv[1]),
                                                   argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("wrote %s in %lld ms\n", argv[1], static_cast<long long>(timer.elapsed()));
    return 0;
}
