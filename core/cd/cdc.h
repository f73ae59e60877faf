#pragma once
// The Sega CD's data controller: registers, sector buffer, host reads and DMA.

#include "core/cd/mcd.h"

u32 cdc_reg_read(void);
void cdc_reg_write(u32 d);
u32 cdc_host_data_read(int sub);
void cdc_dma_step(int dd);
void cdc_reset(void);
void cdc_header_update(void);
