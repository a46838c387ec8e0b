#include "windows/effects/call_address.h"

namespace korvan {

#if defined(__i386__)

// The callee may be stdcall (it pops its own arguments) or cdecl (it does
// not), and may take fewer than ten: so the stack pointer is kept in esi,
// which both conventions preserve, and put back after the call whatever
// the callee did with it. The ten values are pushed last to first, keeping
// the stack 16-byte aligned at the call as the System V i386 ABI wants (the
// Windows ABI asks only for 4).
std::uintptr_t CallAddress(const void* function, std::uintptr_t a1, std::uintptr_t a2,
                           std::uintptr_t a3, std::uintptr_t a4, std::uintptr_t a5,
                           std::uintptr_t a6, std::uintptr_t a7, std::uintptr_t a8,
                           std::uintptr_t a9, std::uintptr_t a10) {
    const std::uintptr_t args[10] = {a1, a2, a3, a4, a5, a6, a7, a8, a9, a10};
    std::uintptr_t result;
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "andl $-16, %%esp\n\t"
        "subl $8, %%esp\n\t"
        "pushl 36(%[args])\n\t"
        "pushl 32(%[args])\n\t"
        "pushl 28(%[args])\n\t"
        "pushl 24(%[args])\n\t"
        "pushl 20(%[args])\n\t"
        "pushl 16(%[args])\n\t"
        "pushl 12(%[args])\n\t"
        "pushl 8(%[args])\n\t"
        "pushl 4(%[args])\n\t"
        "pushl 0(%[args])\n\t"
        "call *%[function]\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(result)
        : [function] "r"(function), [args] "r"(args)
        : "ecx", "edx", "esi", "memory", "cc"
#if defined(__SSE__)
          ,
          "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#endif
    );
    return result;
}

#else

std::uintptr_t CallAddress(const void* function, std::uintptr_t a1, std::uintptr_t a2,
                           std::uintptr_t a3, std::uintptr_t a4, std::uintptr_t a5,
                           std::uintptr_t a6, std::uintptr_t a7, std::uintptr_t a8,
                           std::uintptr_t a9, std::uintptr_t a10) {
    using TenArguments = std::uintptr_t (*)(
        std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t,
        std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t);
    const auto target = reinterpret_cast<TenArguments>(const_cast<void*>(function));
    return target(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
}

#endif

}  // namespace korvan
