// Writes the heavy user's database (see heavy_db.h) to the file named on the command line; with a
// number of documents after it, a user of that size (customers and purchases grow alike).
#include "heavy_db.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s <database file> [documents]\n", argv[0]);
        return 2;
    }
    orvane::bench::HeavyDbSize size;
    if (argc == 3) {
        const int documents = std::atoi(argv[2]);
        if (documents <= 0) {
            std::fprintf(stderr, "documents: a positive number\n");
            return 2;
        }
        size = orvane::bench::HeavyDbSize::with_documents(documents);
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    QElapsedTimer timer;
    timer.start();
    try {
        orvane::bench::generate_heavy_database(path, size);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::printf("wrote %s (%d documents) in %lld ms\n", argv[1], size.documents,
                static_cast<long long>(timer.elapsed()));
    return 0;
}
