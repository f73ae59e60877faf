// The Sega CD drive in its least form: no disc can be inserted.

#include "core/cd/cdd.h"

int cdd_disc_present;

int cdd_init(void) { return 0; }
void cdd_reset(void) {}
void cdc_cdd_reset(void) {}
void cdd_command(void) {}
void cdd_status_export(void) {}
void KesuCdUnload(void) {}
