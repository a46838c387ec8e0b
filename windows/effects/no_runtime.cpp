// The few memory functions the compiler may call on its own (copies and
// clears of structures), for the effect libraries, which link no C runtime.
// Byte loops, kept as loops: the optimiser is told not to turn them back
// into calls to themselves.
#include <cstddef>

extern "C" {

__attribute__((optimize("no-tree-loop-distribute-patterns"))) void* memset(void* to, int byte,
                                                                           std::size_t count) {
    auto* p = static_cast<unsigned char*>(to);
    for (std::size_t i = 0; i < count; ++i) p[i] = static_cast<unsigned char>(byte);
    return to;
}

__attribute__((optimize("no-tree-loop-distribute-patterns"))) void* memcpy(void* to,
                                                                           const void* from,
                                                                           std::size_t count) {
    auto* p = static_cast<unsigned char*>(to);
    const auto* q = static_cast<const unsigned char*>(from);
    for (std::size_t i = 0; i < count; ++i) p[i] = q[i];
    return to;
}

__attribute__((optimize("no-tree-loop-distribute-patterns"))) void* memmove(void* to,
                                                                            const void* from,
                                                                            std::size_t count) {
    auto* p = static_cast<unsigned char*>(to);
    const auto* q = static_cast<const unsigned char*>(from);
    if (p < q) {
        for (std::size_t i = 0; i < count; ++i) p[i] = q[i];
    } else {
        for (std::size_t i = count; i > 0; --i) p[i - 1] = q[i - 1];
    }
    return to;
}

int memcmp(const void* a, const void* b, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    for (std::size_t i = 0; i < count; ++i) {
        if (p[i] != q[i]) return p[i] < q[i] ? -1 : 1;
    }
    return 0;
}
}
