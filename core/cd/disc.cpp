// Disc images in their least form: Insert_CD refuses every disc.

#include "core/cd/cdd.h"

s32 KesuCdBufferSize;

int Insert_CD(const char *, int) { return -1; }
void cdd_close_image(void) {}
void cdd_tick(void) {}
void KesuCdBufferInit(void) {}
void KesuCdBufferFree(void) {}
kesu_file **mcd_data_track_file(void) { return nullptr; }
int mcd_cdda_playing(void) { return 0; }
void mcd_cdda_keep_position(void) {}
void mcd_cdda_resume(void) {}
