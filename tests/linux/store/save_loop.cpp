// save_loop DB HOSTS [PASSWORD]: saves two lists of HOSTS hosts to DB in
// turn until it is killed. Each list's notes carry its letter, so a reader
// can tell a whole list from a mixture. Prints "ready" once the first save
// is done. With PASSWORD the file is protected by it: opened with it when it
// is there, protected by it first when not.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/ports/files.h"
#include "core/store/config_store.h"

namespace {

korvan::HostList makeList(char letter, int count) {
    korvan::HostList hosts;
    for (int i = 0; i < count; ++i) {
        int row = hosts.appendRow();
        std::string n = std::to_string(i);
        hosts.setCellText(row, korvan::kColumnNote, std::string(1, letter) + "-" + n);
        hosts.setCellText(row, korvan::kColumnAddress,
                          "10.1." + std::to_string(i % 250) + ".9:3389");
        hosts.setCellText(row, korvan::kColumnUser, "administrator");
        hosts.setCellText(row, korvan::kColumnPassword, "password-" + n);
    }
    return hosts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: save_loop DB HOSTS [PASSWORD]\n");
        return 2;
    }
    int count = std::atoi(argv[2]);
    auto files = korvan::makeSystemFiles();
    korvan::ConfigStore store(*files, argv[1]);
    korvan::SessionSettings settings;
    settings.applyDefaults();
    korvan::HostList lists[2] = {makeList('A', count), makeList('B', count)};
    if (argc == 4) {
        const std::string password = argv[3];
        korvan::HostList loaded;
        auto report = store.load(settings, loaded, [&](std::string_view sealed) {
            return korvan::unlockEnvelope(sealed, password);
        });
        if (report.sealError) return 1;
        // The least work the key derivation allows: the saves are the test.
        if (!report.sealed && !store.saveProtected(settings, lists[1], password, {1, 8})) return 1;
    }
    for (unsigned long i = 0;; ++i) {
        if (!store.save(settings, lists[i % 2])) return 1;
        if (i == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}
