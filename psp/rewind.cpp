// The rewind ring. Its slots are allocated once when emulation starts, so
// a snapshot is only a copy of the machine into memory that is already
// there.

#include "psp/rewind.h"

#include <cstdlib>

#include "core/frontend.h"
#include "core/kesu.h"
#include "core/state.h"

int rewind_save_rate = 10;
int rewind_replay_delay = 100;
int rewind_enabled;
rewind_node *rewind_cur;
int rewind_count;

namespace {

static_assert(REWIND_SLOT_SIZE >= (int)STATE_BLOCK_MAX);
constexpr int PROBE_BLOCK = 512000;
constexpr int PROBE_BLOCKS = 64;

}  // namespace

int rewind_probe_free_mem(void)
{
    void *blocks[PROBE_BLOCKS];
    int got = 0;
    while (got < PROBE_BLOCKS && (blocks[got] = std::malloc(PROBE_BLOCK))) got++;
    for (int i = 0; i < got; i++) std::free(blocks[i]);
    return got * PROBE_BLOCK;
}

int rewind_slots_for(int free_bytes) { return (int)(free_bytes * 0.85) / REWIND_SLOT_SIZE; }

void rewind_init(void)
{
    rewind_enabled = 0;
    rewind_cur = nullptr;
    rewind_count = 0;
    // The snapshots cannot hold a Sega CD machine.
    if (KesuHwFlags & KHW_MCD) return;

    const int wanted = rewind_slots_for(rewind_probe_free_mem());
    rewind_node *first = nullptr, *last = nullptr;
    for (int i = 0; i < wanted; i++) {
        // A node without its slot memory ends the ring where it stands.
        rewind_node *node = static_cast<rewind_node *>(std::malloc(sizeof(rewind_node)));
        u8 *buffer = node ? static_cast<u8 *>(std::malloc(REWIND_SLOT_SIZE)) : nullptr;
        if (!buffer) {
            std::free(node);
            break;
        }
        *node = {0, buffer, nullptr, last};
        if (last) last->next = node;
        else first = node;
        last = node;
        rewind_count++;
    }
    if (!first) return;
    last->next = first;
    first->prev = last;
    rewind_cur = first;
    rewind_enabled = 1;
}

void rewind_free(void)
{
    if (!rewind_enabled) return;
    rewind_node *node = rewind_cur;
    node->prev->next = nullptr;  // the circle broken
    while (node) {
        rewind_node *next = node->next;
        std::free(node->buffer);
        std::free(node);
        node = next;
    }
    rewind_cur = nullptr;
    rewind_count = 0;
    rewind_enabled = 0;
}

void rewind_save(void)
{
    if (!rewind_enabled) return;
    if (KesuStateMemSaveLoad(5, rewind_cur->buffer) != 0) return;
    rewind_cur->used = 1;
    rewind_cur = rewind_cur->next;
}

int rewind_step_back(void)
{
    if (!rewind_enabled) return -999;
    rewind_node *p = rewind_cur->prev;
    if (p->used <= 0) return -999;
    if (KesuStateMemSaveLoad(6, p->buffer) != 0) return -999;
    p->used = 0;
    rewind_cur = p;
    return 1;
}
