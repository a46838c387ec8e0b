/*
 * Fills two parallel vectors from the processes port, with a name and its id at the same index,
 * after clearing both. listOwnProcesses keeps only entries whose owner equals processes.self().
 * Each returns the count kept.
 */
#include "core/base/process_finder.h"

namespace korvan {

int ProcessFinder::listProcesses(std::vector<std::string>& names, std::vector<uint32_t>& ids) {
    names.clear();
    ids.clear();
    for (auto& entry : processes.list()) {
        names.push_back(std::move(entry.name));
        ids.push_back(entry.id);
    }
    return static_cast<int>(names.size());
}

int ProcessFinder::listOwnProcesses(std::vector<std::string>& names, std::vector<uint32_t>& ids) {
    names.clear();
    ids.clear();
    const ProcessOwner me = processes.self();
    for (auto& entry : processes.list()) {
        if (!(entry.owner == me)) continue;
        names.push_back(std::move(entry.name));
        ids.push_back(entry.id);
    }
    return static_cast<int>(names.size());
}

}  // namespace korvan
