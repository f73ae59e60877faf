// The Sega CD's data controller in its least form: no data arrives.

#include "core/cd/cdc.h"

u32 cdc_reg_read(void) { return 0; }
void cdc_reg_write(u32) {}
u32 cdc_host_data_read(int) { return 0; }
void cdc_dma_step(int) {}
void cdc_reset(void) {}
