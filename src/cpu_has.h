// Whether the CPU has what a fast path needs (x86-64 only), as the C
// library found it when the program started. Asked again of the CPU, as
// the compiler's own check does once at start-up, each CPUID instruction
// in a virtual machine traps to its host: a tenth of the time a small
// font's conversion takes.
#ifndef CPU_HAS_H
#define CPU_HAS_H

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#if __has_include(<sys/platform/x86.h>)
// The header is C's, and names C's boolean type, which clang's C++ does
// not know by that name; whatever _Bool meant before, it means after.
#pragma push_macro("_Bool")
#ifndef _Bool
#define _Bool bool
#endif
#include <sys/platform/x86.h>
#pragma pop_macro("_Bool")
#endif
// CPU_FEATURE_ACTIVE came with glibc 2.33; before it, and in other C
// libraries, the compiler's own check. Both leave out what the system does
// not save and restore (AVX-512's registers), and glibc's what its
// tunables turn off (GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX512BW).
#ifdef CPU_FEATURE_ACTIVE
#define CPU_HAS(libc_name, compiler_name) CPU_FEATURE_ACTIVE(libc_name)
#else
#define CPU_HAS(libc_name, compiler_name) __builtin_cpu_supports(compiler_name)
#endif
#endif

#endif
