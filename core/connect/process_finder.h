#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ports/processes.h"

namespace korvan {

// Lists the running processes as two parallel lists: entry k of `names`
// (executable file names, exactly as the system reports them) belongs to
// entry k of `ids`. Matching and acting on them is the caller's business.
class ProcessFinder {
public:
    explicit ProcessFinder(Processes& port) : processes(port) {}

    // Empties both lists, then fills them in snapshot order, the caller's own
    // process included. Returns the number of entries; 0, with both lists
    // empty, when no snapshot could be taken. GUI thread.
    int listProcesses(std::vector<std::string>& names, std::vector<uint32_t>& ids);

    // The same, kept to the processes of the caller's own user in the
    // caller's own desktop session: what one person has started where they
    // sit. Processes of other users and of the same user's other logins are
    // left out, and so are those whose user could not be found out, except
    // one in the caller's session that runs the caller's own executable
    // file: that is the same person's copy started with higher rights,
    // whose owner a process without them is not allowed to read.
    int listOwnProcesses(std::vector<std::string>& names, std::vector<uint32_t>& ids);

private:
    Processes& processes;
};

}  // namespace korvan
