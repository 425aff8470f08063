/* Blackmagic RAW without its SDK: every clip is refused, with the record and buffers cleared. */
#include <stdlib.h>

#include "shim_buffers.h"

int marlox_braw_probe(const char* clip_path, const char* framework_folder, marlox_raw_info* info, char* timecode,
                      int32_t timecode_capacity, char* camera, int32_t camera_capacity, char* manufacturer,
                      int32_t manufacturer_capacity) {
    (void)clip_path;
    (void)framework_folder;
    if (!info) return 0;
    marlox_shim_clear_probe(info, timecode, timecode_capacity, camera, camera_capacity, manufacturer,
                            manufacturer_capacity);
    return 0;
}

int marlox_braw_decode_frame(const char* clip_path, const char* framework_folder, uint64_t frame_index,
                             uint32_t target_width, marlox_raw_frame* frame) {
    (void)clip_path;
    (void)framework_folder;
    (void)frame_index;
    (void)target_width;
    if (frame) memset(frame, 0, sizeof *frame);
    return 0;
}

void marlox_braw_free(uint8_t* pixels) { free(pixels); }
