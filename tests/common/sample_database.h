#pragma once

// The Remote.db the programs' start-up tests put beside the program.
#include <filesystem>

#include "core/base/gbk.h"
#include "core/ports/files.h"
#include "core/store/config_store.h"

namespace korvan::testing {

// Three hosts on loopback (a program checks every host as soon as it
// starts) with `settings`, written to `folder`/Remote.db. False when the
// file cannot be written.
inline bool writeSampleDatabase(const std::filesystem::path& folder, SessionSettings settings) {
    HostList hosts;
    const char* rows[][3] = {
        {"北京机房-主控", "127.0.0.1:1", "administrator"},
        {"上海备份服务器", "127.0.0.2", "administrator"},
        {"深圳测试机", "127.0.0.3:3390", "admin"},
    };
    for (auto& r : rows) {
        int row = hosts.appendRow();
        hosts.setCellText(row, kColumnNote, gbk(r[0]));
        hosts.setCellText(row, kColumnAddress, r[1]);
        hosts.setCellText(row, kColumnUser, r[2]);
        hosts.setCellText(row, kColumnPassword, "pw");
    }
    auto files = makeSystemFiles();
    return ConfigStore(*files, folder / "Remote.db").save(settings, hosts).ok();
}

}  // namespace korvan::testing
