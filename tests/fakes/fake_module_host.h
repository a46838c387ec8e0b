#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/ports/module_host.h"

namespace korvan::testing {

// A module host that maps into heap buffers and runs no code. Images are
// given the address `nextAddress` (which need not be the buffer's own), so
// a test can pick the relocation delta. System libraries and their
// functions are invented on demand: each (library, function) pair gets a
// distinct address below 4 GiB, so PE32 import tables can hold it.
class FakeModuleHost : public ModuleHost {
public:
    struct EntryCall {
        std::uint64_t entry;
        std::uintptr_t module;
        std::uint32_t reason;
        std::uintptr_t reserved;
        bool operator==(const EntryCall&) const = default;
    };
    struct ResolverCall {
        std::uint64_t resolver;
        std::string library, function;
        std::uint64_t userValue;
    };

    // Machines that "run" here.
    std::set<std::uint16_t> machines{0x014C, 0x8664};
    // reserveAt succeeds only when this is true (the preferred base is free).
    bool preferredBaseFree = true;
    // The address of the next reservation that is not at a preferred base.
    std::uint64_t nextAddress = 0x20000000;
    // Larger reservations fail, as memory would run out.
    std::size_t maxReservation = std::size_t{256} << 20;
    bool failRelease = false;

    // Libraries that findLibrary knows (already in the process) and ones
    // that loadLibrary cannot find.
    std::set<std::string> residentLibraries;
    std::set<std::string> missingLibraries;
    // Functions ("library!name" or "library!#ordinal") that do not exist.
    std::set<std::string> missingFunctions;

    std::deque<std::uint32_t> entryResults;  // answered in order, then 1
    std::function<std::uint64_t(const ResolverCall&)> resolver;

    // What happened.
    std::vector<std::size_t> reservations;  // sizes, in order
    std::vector<std::uint64_t> preferredAsked;
    std::vector<std::string> librariesLooked, librariesLoaded;
    std::vector<EntryCall> entryCalls;
    std::vector<ResolverCall> resolverCalls;
    int releases = 0;

    std::size_t liveRegions() const { return live.size(); }

    // The address handed out for a function, as the import table should
    // end up holding it.
    std::uint64_t functionAddress(const std::string& key) {
        auto [it, added] = functions.emplace(key, 0);
        if (added) it->second = 0x70000000u + 0x10u * functions.size();
        return it->second;
    }

    bool runsMachine(std::uint16_t machine) const override { return machines.count(machine) != 0; }

    ImageRegion reserveAt(std::uint64_t address, std::size_t size) override {
        preferredAsked.push_back(address);
        if (!preferredBaseFree) return {};
        return reserve(address, size);
    }

    ImageRegion reserveAnywhere(std::size_t size) override { return reserve(nextAddress, size); }

    bool release(const ImageRegion& region) override {
        ++releases;
        if (failRelease) return false;
        return live.erase(region.data) == 1;
    }

    std::uintptr_t findLibrary(const char* name) override {
        librariesLooked.push_back(name);
        return residentLibraries.count(name) != 0 ? handleOf(name) : 0;
    }

    std::uintptr_t loadLibrary(const char* name) override {
        librariesLoaded.push_back(name);
        return missingLibraries.count(name) != 0 ? 0 : handleOf(name);
    }

    std::uint64_t functionByName(std::uintptr_t library, const char* name) override {
        return lookUp(libraryNames.at(library - 1) + "!" + name);
    }

    std::uint64_t functionByOrdinal(std::uintptr_t library, std::uint16_t ordinal) override {
        return lookUp(libraryNames.at(library - 1) + "!#" + std::to_string(ordinal));
    }

    std::uint32_t callEntry(std::uint64_t entry, std::uintptr_t module, std::uint32_t reason,
                            std::uintptr_t reserved) override {
        entryCalls.push_back({entry, module, reason, reserved});
        if (entryResults.empty()) return 1;
        const std::uint32_t result = entryResults.front();
        entryResults.pop_front();
        return result;
    }

    std::uint64_t callResolver(std::uint64_t address, const char* library, const char* function,
                               std::uint64_t userValue) override {
        resolverCalls.push_back({address, library, function, userValue});
        return resolver ? resolver(resolverCalls.back()) : 0;
    }

    // The bytes of the live region at `address` (to tamper with a mapped
    // image), or nullptr.
    std::byte* bytesAt(std::uint64_t address) {
        for (auto& [data, region] : live) {
            if (region.address == address) return data;
        }
        return nullptr;
    }

private:
    struct Region {
        std::unique_ptr<std::byte[]> memory;
        std::uint64_t address;
    };

    ImageRegion reserve(std::uint64_t address, std::size_t size) {
        reservations.push_back(size);
        if (size > maxReservation) return {};
        auto memory = std::make_unique<std::byte[]>(size);  // zero-filled
        std::byte* data = memory.get();
        live.emplace(data, Region{std::move(memory), address});
        return ImageRegion{data, size, address};
    }

    std::uintptr_t handleOf(const std::string& name) {
        for (std::size_t i = 0; i < libraryNames.size(); ++i) {
            if (libraryNames[i] == name) return i + 1;
        }
        libraryNames.push_back(name);
        return libraryNames.size();
    }

    std::uint64_t lookUp(const std::string& key) {
        if (missingFunctions.count(key) != 0) return 0;
        return functionAddress(key);
    }

    std::map<std::byte*, Region> live;
    std::vector<std::string> libraryNames;
    std::map<std::string, std::uint64_t> functions;
};

}  // namespace korvan::testing
