// Pure work over many items spread over the processor's cores: the items in consecutive parts,
// one thread a part, the caller's thread taking the first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace orvane {

// Fewer items than this are not worth a thread.
inline constexpr std::size_t ITEMS_PER_PART_AT_LEAST = 2000;
inline constexpr unsigned PARTS_AT_MOST = 8;

// Calls work(from, to) for consecutive ranges that together cover [0, count), each on a thread of
// its own, and returns when all have ended. work must touch only its own range of any output. An
// exception of any part reaches the caller (the first one, once all parts have ended).
template <class Work> void run_in_parts(std::size_t count, Work &&work)
{
    const std::size_t by_size = std::max<std::size_t>(1, count / ITEMS_PER_PART_AT_LEAST);
    const std::size_t parts =
        std::min<std::size_t>({by_size, std::max(1u, std::thread::hardware_concurrency()), PARTS_AT_MOST});
    if (parts <= 1) {
        work(std::size_t(0), count);
        return;
    }
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    const auto run_part = [&](std::size_t part) {
        try {
            work(count * part / parts, count * (part + 1) / parts);
        } catch (...) {
            errors[part] = std::current_exception();
        }
    };
    for (std::size_t part = 1; part < parts; ++part)
        threads.emplace_back(run_part, part);
    run_part(0);
    for (std::thread &t : threads)
        t.join();
    for (const std::exception_ptr &error : errors) {
        if (error)
            std::rethrow_exception(error);
    }
}

} // namespace orvane
