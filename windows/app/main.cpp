#include <windows.h>

#include <cstdio>

#include "core/app/system_ports.h"
#include "windows/app/main_window.h"
#include "windows/effects/program_effects.h"

using namespace korvan;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    SystemPorts system;
    auto session = system.sessionOptions();
    if (!session) {
        std::fprintf(stderr, "Korvan3389: no place for Remote.db: %s\n",
                     session.error().detail.c_str());
        return 1;
    }

    // The skin library is mapped before any window exists.
    ProgramEffects effects;
    effects.LoadSkinEngine();

    MainWindowOptions options;
    options.effects = &effects;
    options.session = std::move(session.value());

    int exitCode = 0;
    {
        MainWindow window(system.ports(), std::move(options));
        StartupOutcome outcome = window.create();
        // A refused start (another copy, a wrong password) ends quietly
        // with 0 once its message has been shown.
        if (outcome != StartupOutcome::Ready) return 0;
        if (!window.handle()) return 1;

        MSG msg;
        BOOL got;
        while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
            if (got == -1) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        exitCode = got == 0 ? static_cast<int>(msg.wParam) : 1;
    }
    return exitCode;
}
