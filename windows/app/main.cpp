/*
 * Program entry point: builds the system ports, loads the skin engine, fills the main window's
 * options from the places port, then creates the window and pumps its messages until it quits.
 * Without a database path the program stops with exit code 1 before any window exists. The ports
 * and the effects outlive the window, which is destroyed at the end of its block before wWinMain
 * returns.
 */
#include <windows.h>

#include <cstdio>

#include "core/ports/connector.h"
#include "core/ports/cycle_counter.h"
#include "core/ports/files.h"
#include "core/ports/places.h"
#include "core/ports/processes.h"
#include "core/ports/protection.h"
#include "core/ports/registry.h"
#include "windows/app/main_window.h"
#include "windows/app/wide_text.h"
#include "windows/effects/program_effects.h"

using namespace korvan;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    auto files = makeSystemFiles();
    auto places = makeSystemPlaces();
    auto processes = makeSystemProcesses();
    auto registry = makeSystemRegistry();
    auto protection = makeSystemProtection();
    auto counter = makeSystemCycleCounter();
    auto connector = makeSystemConnector();

    // The skin library is mapped before any window exists.
    ProgramEffects effects;
    effects.LoadSkinEngine();

    MainWindowOptions options;
    options.effects = &effects;
    options.session.executableName = gbkFromWide(places->executablePath().filename().wstring());
    auto db = places->databasePath();
    if (!db) {
        std::fprintf(stderr, "Korvan3389: no place for Remote.db: %s\n", db.error().detail.c_str());
        return 1;
    }
    options.session.databasePath = db.value();
    // The import dialog opens on the desktop, named as a folder.
    options.session.importFolder = places->desktopDirectory() / L"";

    int exitCode = 0;
    {
        MainWindow window(
            {*files, *places, *processes, *registry, *protection, *counter, *connector},
            std::move(options));
        StartupOutcome outcome = window.create();
        // A refused start (another copy, a wrong password) ends quietly
        // with 0 once its message has been shown.
        if (outcome != StartupOutcome::Ready) return 0;
        // An outcome of Ready with no handle means the window could not be created.
        if (!window.handle()) return 1;

        MSG msg;
        BOOL got;
        while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
            // GetMessageW returns -1 on failure, which ends the loop with exit code 1; 0 means
            // WM_QUIT, whose wParam carries the code given to PostQuitMessage.
            if (got == -1) break;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        exitCode = got == 0 ? static_cast<int>(msg.wParam) : 1;
    }
    return exitCode;
}
