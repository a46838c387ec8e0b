#pragma once

// Files on disk for tests: a folder of the test's own and whole-file reads.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvan::testing {

// Every byte of a file; empty when it cannot be opened.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A new, empty folder under the temporary directory, named `prefix` and a
// random part, removed with everything in it when the object goes. It is
// created exclusively, so that it cannot be a folder or link someone else
// placed there; on POSIX only its owner may enter it (mkdtemp's 0700).
// Throws when no folder can be made, which fails the test that asked.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view prefix) : root(make(prefix)) {}
    ~ScratchFolder() {
        // A test may have taken the owner's rights away to provoke a failure.
        std::error_code ec;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(root, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return root / name; }

private:
    static std::filesystem::path make(std::string_view prefix) {
        auto base = std::filesystem::temp_directory_path() / std::string(prefix);
#ifdef _WIN32
        // mingw has no mkdtemp; creating a folder fails when the name exists.
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base;
            candidate += "-" + std::to_string(random());
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) return candidate;
        }
        throw std::runtime_error("no scratch folder could be made under " + base.string());
#else
        std::string pattern = base.string() + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no scratch folder could be made under " + base.string());
        return pattern;
#endif
    }

    std::filesystem::path root;
};

}  // namespace korvan::testing
