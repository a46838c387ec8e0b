#pragma once

#include <memory>

#include "core/app/app_session.h"
#include "core/base/result.h"
#include "core/monitor/socket_connector.h"
#include "core/ports/command_runner.h"
#include "core/ports/connector.h"
#include "core/ports/cycle_counter.h"
#include "core/ports/files.h"
#include "core/ports/gcm_cipher.h"
#include "core/ports/key_vault.h"
#include "core/ports/places.h"
#include "core/ports/processes.h"
#include "core/ports/protection.h"
#include "core/ports/registry.h"

namespace korvan {

// The options the session takes from a computer's places: Remote.db's
// place, this program's file name as the process list spells it (GBK) and
// the desktop, named as a folder, for the import dialog; an error when
// there is no place for Remote.db.
Result<SessionOptions> SessionOptionsFrom(Places& places);

// This computer's own services for a window over the session, made once at
// process entry and owned here, and the options the session takes from
// them. The factories are each platform's own (windows/ports, linux/ports),
// so both programs, the start-up benchmark and the end-to-end window driver
// start their window the same way. GUI thread only.
struct SystemPorts {
    std::unique_ptr<Files> files = makeSystemFiles();
    std::unique_ptr<Places> places = makeSystemPlaces();
    std::unique_ptr<Processes> processes = makeSystemProcesses();
    std::unique_ptr<Registry> registry = makeSystemRegistry();
    std::unique_ptr<Protection> protection = makeSystemProtection();
    std::unique_ptr<CycleCounter> counter = makeSystemCycleCounter();
    std::unique_ptr<Connector> connector = makeSystemConnector();
    std::unique_ptr<KeyVault> keyVault = makeSystemKeyVault();
    std::unique_ptr<GcmCipher> cipher = makeSystemGcmCipher();
    std::unique_ptr<CommandRunner> commands = makeSystemCommandRunner();

    PlatformPorts ports() {
        return {*files,   *places,    *processes, *registry, *protection,
                *counter, *connector, *keyVault,  *cipher,   *commands};
    }

    Result<SessionOptions> sessionOptions() { return SessionOptionsFrom(*places); }
};

}  // namespace korvan
