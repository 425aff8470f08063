/* What every shim does first, SDK or not: the record zeroed and the caller's text buffers emptied,
   so a failed call never leaves stale facts behind. */
#ifndef MARLOX_SHIM_BUFFERS_H
#define MARLOX_SHIM_BUFFERS_H

#include <string.h>

#include "marlox_raw_shims.h"

static inline void marlox_shim_empty(char* buffer, int32_t capacity) {
    if (buffer && capacity >= 1) buffer[0] = '\0';
}

static inline void marlox_shim_clear_probe(marlox_raw_info* info, char* timecode, int32_t timecode_capacity,
                                           char* camera, int32_t camera_capacity, char* manufacturer,
                                           int32_t manufacturer_capacity) {
    memset(info, 0, sizeof *info);
    marlox_shim_empty(timecode, timecode_capacity);
    marlox_shim_empty(camera, camera_capacity);
    marlox_shim_empty(manufacturer, manufacturer_capacity);
}

#endif
