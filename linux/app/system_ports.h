#pragma once

#include <memory>

#include "core/app/app_session.h"
#include "core/base/result.h"
#include "linux/app/main_window.h"

namespace korvan {

// This machine's own services for a window over the session, made once and
// owned here, and the options the session takes from them. The program,
// its start-up benchmark and the end-to-end window driver all start the
// window this way.
struct SystemPorts {
    std::unique_ptr<Files> files = makeSystemFiles();
    std::unique_ptr<Places> places = makeSystemPlaces();
    std::unique_ptr<Processes> processes = makeSystemProcesses();
    std::unique_ptr<Registry> registry = makeSystemRegistry();
    std::unique_ptr<Protection> protection = makeSystemProtection();
    std::unique_ptr<CycleCounter> counter = makeSystemCycleCounter();
    std::unique_ptr<Connector> connector = makeSystemConnector();

    PlatformPorts ports() {
        return {*files, *places, *processes, *registry, *protection, *counter, *connector};
    }

    // Remote.db's place, this program's name (GBK) and the desktop for the
    // import dialog; an error when there is no place for Remote.db.
    Result<SessionOptions> sessionOptions();
};

}  // namespace korvan
