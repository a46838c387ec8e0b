#pragma once

#include <cstdint>

namespace korvan {

// Calls the code at `function` with exactly ten pointer-sized arguments, a1
// first, and returns its result register.
//
// On i686 the ten values go on the stack in the stdcall/cdecl order (a1 just
// above the return address) and the caller's stack pointer is restored
// afterwards, so the callee may take any number of them and may or may not
// remove them itself. On x86-64 it is an ordinary call through a pointer:
// a1-a4 travel in registers and the rest on the stack, so a callee of
// fewer arguments ignores the surplus.
//
// Used for code that has no C++ type here: entry points and exports of
// libraries mapped from memory.
std::uintptr_t CallAddress(const void* function, std::uintptr_t a1 = 0, std::uintptr_t a2 = 0,
                           std::uintptr_t a3 = 0, std::uintptr_t a4 = 0, std::uintptr_t a5 = 0,
                           std::uintptr_t a6 = 0, std::uintptr_t a7 = 0, std::uintptr_t a8 = 0,
                           std::uintptr_t a9 = 0, std::uintptr_t a10 = 0);

}  // namespace korvan
