// Least forms of machine-core services that other modules call, standing in
// until the machine core's own implementations land. Each entry is removed
// from here when its real implementation is written.

#include <cstring>

#include "core/kesu.h"

int cpu_irq_ack(int) { return 0; }
int vdp_dma_cycles(void) { Kesu.m.dma_words_pending = 0; return 0; }

void memset32(u32 *dst, u32 value, int n) { for (int i = 0; i < n; i++) dst[i] = value; }
void memset32_noalloc(u32 *dst, u32 value, int n) { memset32(dst, value, n); }
void memcpy32(u32 *dst, const u32 *src, int n) { if (n > 0) std::memcpy(dst, src, size_t(n) * 4); }
void copy_words(u16 *dst, const u16 *src, int n) { if (n > 0) std::memmove(dst, src, size_t(n) * 2); }
void copy_be_words(u16 *dst, const u8 *src, int n)
{
    for (int i = 0; i < n; i++) dst[i] = u16(src[2 * i] << 8 | src[2 * i + 1]);
}
