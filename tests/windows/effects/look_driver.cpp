// Helper of the look test, run under Wine next to the real program (the
// smoke test's driver waits for its window and ends it):
//   look_driver prepare DIR [classic]   writes DIR\Remote.db with three hosts,
//                                       the classic look ("经典") if asked
//   look_driver shot FILE skinned|classic
//                                       saves the main window's pixels to
//                                       FILE and checks that they show the
//                                       carried skin, or none of it
//   look_driver differ FILE FILE        the two pictures differ clearly
//   look_driver ripple                  moves the pointer over the banner;
//                                       its pixels must change
// Exit code 0 on success; a line on stderr says what failed.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/base/gbk.h"
#include "core/effects/carried_skin.h"
#include "core/effects/skin_block.h"
#include "core/ports/files.h"
#include "core/store/config_store.h"
#include "tests/common/sample_database.h"

using namespace korvan;

namespace {

// The banner box in the main window's client area, as the window lays it
// out (its first column lies outside the client area).
constexpr RECT kBanner{0, 8, 500, 80};

int prepare(const wchar_t* folder, bool classic) {
    SessionSettings settings;
    settings.applyDefaults();
    if (classic) settings.skin = gbk("经典");
    if (!testing::writeSampleDatabase(folder, settings)) {
        std::fprintf(stderr, "cannot write Remote.db\n");
        return 1;
    }
    return 0;
}

HWND findMain() { return FindWindowW(L"3389_Remote", nullptr); }

// `rect` of the main window's client area as the screen shows it, as
// 0x00RRGGBB pixels, rows top to bottom.
std::vector<std::uint32_t> grab(HWND main, RECT rect) {
    POINT origin{rect.left, rect.top};
    ClientToScreen(main, &origin);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    const auto* raw = static_cast<const std::uint32_t*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = raw[i] & 0xFFFFFF;
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

std::uint32_t rgb(const SkinColour& c) {
    return static_cast<std::uint32_t>(c.red) << 16 | static_cast<std::uint32_t>(c.green) << 8 |
           c.blue;
}

int shot(const wchar_t* file, bool skinned) {
    HWND main = findMain();
    if (!main) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    RECT client{};
    GetClientRect(main, &client);
    const auto pixels = grab(main, client);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(pixels.data()),
              static_cast<std::streamsize>(pixels.size() * sizeof pixels[0]));

    auto palette = parseSkinBlock(kCarriedSkin, kCarriedSkinSize);
    if (!palette) return 1;
    std::size_t skinBackground = 0;
    for (std::uint32_t p : pixels) skinBackground += p == rgb(palette->windowBackground);
    std::printf("%zu of %zu pixels in the skin's background colour\n", skinBackground,
                pixels.size());
    if (skinned && skinBackground < pixels.size() / 20) {
        std::fprintf(stderr, "the window does not wear the skin\n");
        return 1;
    }
    if (!skinned && skinBackground != 0) {
        std::fprintf(stderr, "the classic window shows the skin's colour\n");
        return 1;
    }
    return 0;
}

std::vector<std::uint32_t> load(const wchar_t* file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint32_t> pixels;
    std::uint32_t p;
    while (in.read(reinterpret_cast<char*>(&p), sizeof p)) pixels.push_back(p);
    return pixels;
}

int differ(const wchar_t* a, const wchar_t* b) {
    const auto first = load(a), second = load(b);
    if (first.empty() || first.size() != second.size()) {
        std::fprintf(stderr, "the pictures are missing or of different sizes\n");
        return 1;
    }
    std::size_t count = 0;
    for (std::size_t i = 0; i < first.size(); ++i) count += first[i] != second[i];
    std::printf("%zu of %zu pixels differ\n", count, first.size());
    return count > first.size() / 10 ? 0 : 1;
}

void moveTo(HWND main, int x, int y) {
    POINT at{x, y};
    ClientToScreen(main, &at);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = at.x * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = at.y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
    Sleep(15);
}

int ripple() {
    HWND main = findMain();
    if (!main) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    // Park the pointer below the banner and let everything settle.
    moveTo(main, 250, 300);
    Sleep(500);
    const auto still = grab(main, kBanner);
    for (int x = 150; x <= 350; x += 10) moveTo(main, x, 8 + 36);
    Sleep(50);
    const auto moved = grab(main, kBanner);
    std::size_t count = 0;
    for (std::size_t i = 0; i < still.size(); ++i) count += still[i] != moved[i];
    std::printf("%zu banner pixels changed under the pointer\n", count);
    if (count < 100) {
        std::fprintf(stderr, "the banner did not ripple\n");
        return 1;
    }
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc >= 2 ? argv[1] : L"";
    if (command == L"prepare" && argc >= 3)
        return prepare(argv[2], argc >= 4 && std::wstring(argv[3]) == L"classic");
    if (command == L"shot" && argc >= 4) return shot(argv[2], std::wstring(argv[3]) == L"skinned");
    if (command == L"differ" && argc >= 4) return differ(argv[2], argv[3]);
    if (command == L"ripple") return ripple();
    std::fprintf(stderr,
                 "usage: look_driver prepare DIR [classic] | shot FILE skinned|classic | "
                 "differ FILE FILE | ripple\n");
    return 2;
}
