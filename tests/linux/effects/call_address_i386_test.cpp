// CallAddress on i386: stdcall and cdecl callees of 0 to 10 arguments get
// their arguments in order and return their result, and the caller gets
// back its stack pointer and its callee-saved registers. Runs as a Linux
// i386 program; prints what went wrong and exits 1 on any fault.

#include <array>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "windows/effects/call_address.h"

#if !defined(__i386__)
#error "this test is built with -m32"
#endif

namespace {

std::array<std::uint32_t, 10> seen;
int seenCount = -1;

template <typename... A>
void record(A... args) {
    const std::uint32_t values[] = {0u, static_cast<std::uint32_t>(args)...};
    seenCount = static_cast<int>(sizeof...(A));
    for (std::size_t i = 0; i < sizeof...(A); ++i) seen[i] = values[i + 1];
}

template <typename... A>
__attribute__((noinline, cdecl)) std::uint32_t cdeclCallee(A... args) {
    record(args...);
    return 0xC0DE0000u + sizeof...(A);
}

// A stdcall callee removes its own arguments (ret 4 * N).
template <typename... A>
__attribute__((noinline, stdcall)) std::uint32_t stdcallCallee(A... args) {
    record(args...);
    return 0x57D00000u + sizeof...(A);
}

template <std::size_t I>
using Word = std::uint32_t;

template <std::size_t... I>
const void* cdeclOf(std::index_sequence<I...>) {
    return reinterpret_cast<const void*>(&cdeclCallee<Word<I>...>);
}
template <std::size_t... I>
const void* stdcallOf(std::index_sequence<I...>) {
    return reinterpret_cast<const void*>(&stdcallCallee<Word<I>...>);
}

template <std::size_t N>
std::pair<const void*, const void*> callees() {
    return {cdeclOf(std::make_index_sequence<N>{}), stdcallOf(std::make_index_sequence<N>{})};
}

}  // namespace

// Calls CallAddress from assembly, with known values in every callee-saved
// register, and records the stack pointer and those registers after it
// returns: the compiler cannot restore anything behind the test's back.
extern "C" {
std::uintptr_t (*callAddressPointer)(const void*, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                                     std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
                                     std::uintptr_t, std::uintptr_t,
                                     std::uintptr_t) = &korvan::CallAddress;
std::uint32_t espBefore, espAfter;
std::uint32_t registersAfter[4];                        // ebx, esi, edi, ebp
std::uint32_t guardedCall(const std::uint32_t* frame);  // frame: function, a1..a10
}

asm(R"(
    .text
    .globl guardedCall
    .type guardedCall, @function
guardedCall:
    pushl %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 20(%esp), %eax
    movl $0x11111111, %ebx
    movl $0x22222222, %esi
    movl $0x33333333, %edi
    movl $0x44444444, %ebp
    movl %esp, espBefore
    pushl 40(%eax)
    pushl 36(%eax)
    pushl 32(%eax)
    pushl 28(%eax)
    pushl 24(%eax)
    pushl 20(%eax)
    pushl 16(%eax)
    pushl 12(%eax)
    pushl 8(%eax)
    pushl 4(%eax)
    pushl 0(%eax)
    call *callAddressPointer
    addl $44, %esp
    movl %esp, espAfter
    movl %ebx, registersAfter
    movl %esi, registersAfter+4
    movl %edi, registersAfter+8
    movl %ebp, registersAfter+12
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    .size guardedCall, .-guardedCall
)");

namespace {

int failures = 0;

void expect(bool ok, const char* what, const char* convention, int arity) {
    if (ok) return;
    ++failures;
    std::printf("FAIL: %s, %s callee of %d arguments\n", what, convention, arity);
}

void check(const void* function, const char* convention, int arity, std::uint32_t expected) {
    std::uint32_t frame[11];
    frame[0] = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(function));
    for (int i = 1; i <= 10; ++i) frame[i] = 0xA0000000u + 0x1111u * static_cast<std::uint32_t>(i);
    seenCount = -1;
    const std::uint32_t result = guardedCall(frame);
    expect(result == expected, "result", convention, arity);
    expect(seenCount == arity, "callee not reached", convention, arity);
    for (int i = 0; i < arity && i < seenCount; ++i) {
        expect(seen[i] == frame[i + 1], "argument order", convention, arity);
    }
    expect(espAfter == espBefore, "stack pointer", convention, arity);
    const std::uint32_t sentinels[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    for (int r = 0; r < 4; ++r) {
        expect(registersAfter[r] == sentinels[r], "callee-saved register", convention, arity);
    }
}

}  // namespace

int main() {
    const std::pair<const void*, const void*> all[] = {
        callees<0>(), callees<1>(), callees<2>(), callees<3>(), callees<4>(),  callees<5>(),
        callees<6>(), callees<7>(), callees<8>(), callees<9>(), callees<10>(),
    };
    for (int n = 0; n <= 10; ++n) {
        const auto arity = static_cast<std::uint32_t>(n);
        check(all[n].first, "cdecl", n, 0xC0DE0000u + arity);
        check(all[n].second, "stdcall", n, 0x57D00000u + arity);
    }

    // Straight from C++ as the loader calls it, many times over: a stack
    // that grew or shrank by a few bytes a call would not survive this.
    std::uint32_t sum = 0;
    for (int i = 0; i < 200000; ++i) {
        sum += static_cast<std::uint32_t>(
            korvan::CallAddress(all[i % 11].second, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
        sum += static_cast<std::uint32_t>(korvan::CallAddress(all[i % 11].first, 7));
    }
    std::uint32_t expectedSum = 0;
    for (int i = 0; i < 200000; ++i) {
        expectedSum += 0x57D00000u + static_cast<std::uint32_t>(i % 11);
        expectedSum += 0xC0DE0000u + static_cast<std::uint32_t>(i % 11);
    }
    expect(sum == expectedSum, "results of repeated calls", "mixed", -1);

    if (failures != 0) {
        std::printf("%d failures\n", failures);
        return 1;
    }
    std::printf("CallAddress: 22 callees and 400000 calls, stack and registers intact\n");
    return 0;
}
