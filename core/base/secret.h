#pragma once

// Secrets in memory: passwords, file keys and the documents they open.
// Everything that holds one wipes it with these helpers before letting it
// go, so that no copy is left behind in freed memory.

#include <cstddef>
#include <memory>
#include <string>

#include "core/base/result.h"

namespace korvan {

// Overwrites memory with zeros in a way the compiler cannot leave out.
void wipe(void* bytes, std::size_t size);
// Overwrites the string's bytes with zeros; its length stays.
inline void wipe(std::string& text) { wipe(text.data(), text.size()); }

// Bytes held in memory that is locked where the system allows it, guarded
// against over- and under-runs, and wiped when freed.
class SecretBytes {
public:
    SecretBytes() = default;
    ~SecretBytes();
    SecretBytes(SecretBytes&& other) noexcept;
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;

    // Failed when the system gives no such memory.
    static Result<SecretBytes> allocate(std::size_t size);

    unsigned char* data() { return bytes; }
    const unsigned char* data() const { return bytes; }
    std::size_t size() const { return length; }

private:
    unsigned char* bytes = nullptr;
    std::size_t length = 0;
};

// An allocator that wipes what it frees, so that a string that holds a
// secret leaves no copy behind when it grows or goes away.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) {}
    T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T* p, std::size_t n) {
        wipe(p, n * sizeof(T));
        std::allocator<T>().deallocate(p, n);
    }
    template <typename U>
    bool operator==(const WipingAllocator<U>&) const {
        return true;
    }
};
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

}  // namespace korvan
