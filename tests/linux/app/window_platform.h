#pragma once

#include <QTest>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/app/app_session.h"
#include "core/base/gbk.h"
#include "core/ports/gcm_cipher.h"
#include "core/store/config_store.h"
#include "fakes/fake_connector.h"
#include "fakes/fake_cycle_counter.h"
#include "fakes/fake_files.h"
#include "fakes/fake_key_vault.h"
#include "fakes/fake_places.h"
#include "fakes/fake_processes.h"
#include "fakes/fake_protection.h"
#include "fakes/fake_registry.h"

namespace korvan::testing {

// Where the window tests keep Remote.db.
inline const std::filesystem::path kWindowDatabase = "/opt/k/Remote.db";

// The platform behind one window in a Qt test: Remote.db and import files
// in memory, no process started for real, every host unreachable unless
// told otherwise. The cipher is the platform's own, as the program's is.
struct WindowPlatform {
    // Files that can fail in a way no rule foresaw: reading runs out of
    // memory.
    struct Files final : FakeFiles {
        bool outOfMemory = false;
        Result<void> readInPieces(const std::filesystem::path& path, ByteSink& into) override {
            if (outOfMemory) throw std::bad_alloc();
            return FakeFiles::readInPieces(path, into);
        }
    };

    Files files;
    FakePlaces places;
    FakeProcesses processes;
    FakeRegistry registry;
    FakeProtection protection;
    FakeCycleCounter counter;
    FakeConnector connector;
    FakeKeyVault vault;
    std::unique_ptr<GcmCipher> cipher = makeSystemGcmCipher();
    std::unique_ptr<CommandRunner> commands = makeSystemCommandRunner();

    PlatformPorts ports() {
        return {files,   places,    processes, registry, protection,
                counter, connector, vault,     *cipher,  *commands};
    }

    // Writes a Remote.db holding these hosts (note/address/user/password
    // and, when given, group; UTF-8) and settings, and forgets the write.
    void store(std::vector<std::array<const char*, 5>> hosts,
               std::function<void(SessionSettings&)> settingsChange = {}) {
        SessionSettings settings;
        if (settingsChange) settingsChange(settings);
        HostList list;
        for (const auto& h : hosts) {
            int row = list.appendRow();
            list.setCellText(row, kColumnNote, gbk(h[0]));
            list.setCellText(row, kColumnAddress, gbk(h[1]));
            list.setCellText(row, kColumnUser, gbk(h[2]));
            list.setCellText(row, kColumnPassword, gbk(h[3]));
            if (h[4]) list.setCellText(row, kColumnGroup, gbk(h[4]));
        }
        ConfigStore db(files, kWindowDatabase);
        QVERIFY(db.save(settings, list).ok());
        files.written.clear();
    }
};

}  // namespace korvan::testing
