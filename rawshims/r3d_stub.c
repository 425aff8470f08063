/* RED R3D without its SDK: the runtime never initialises and every clip is refused. */
#include <stdlib.h>

#include "shim_buffers.h"

int marlox_r3d_init(const char* redist_folder) {
    (void)redist_folder;
    return 0;
}

const char* marlox_r3d_version(void) { return NULL; }

int marlox_r3d_probe(const char* clip_path, marlox_raw_info* info, char* timecode, int32_t timecode_capacity,
                     char* camera, int32_t camera_capacity, char* manufacturer, int32_t manufacturer_capacity) {
    (void)clip_path;
    if (!info) return 0;
    marlox_shim_clear_probe(info, timecode, timecode_capacity, camera, camera_capacity, manufacturer,
                            manufacturer_capacity);
    return 0;
}

int marlox_r3d_decode_frame(const char* clip_path, uint64_t frame_index, uint32_t target_width, int log_output,
                            marlox_raw_frame* frame) {
    (void)clip_path;
    (void)frame_index;
    (void)target_width;
    (void)log_output;
    if (frame) memset(frame, 0, sizeof *frame);
    return 0;
}

void marlox_r3d_free(uint8_t* pixels) { free(pixels); }
