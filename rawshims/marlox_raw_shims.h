/* The flat interface between the program and the camera makers' RAW SDKs: Blackmagic RAW and
   RED R3D. Each probe fills a record of clip facts and three text buffers; each decode returns
   one picture of 8-bit BGRA pixels that the caller frees with the matching free function. Every
   function returns 1 on success and 0 on failure, never throws, and exists in every build: built
   without a maker's SDK, that maker's functions return 0. */
#ifndef MARLOX_RAW_SHIMS_H
#define MARLOX_RAW_SHIMS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct marlox_raw_info {
    uint32_t width;
    uint32_t height;
    float frame_rate;
    uint64_t frame_count;
    double duration_seconds; /* frame_count / frame_rate; 0 without both */
    int32_t iso;             /* 0 when the clip states none */
    int32_t white_balance_kelvin;
} marlox_raw_info;

typedef struct marlox_raw_frame {
    uint8_t* pixels; /* height rows of bytes_per_row bytes, B G R A; from malloc */
    uint32_t width;
    uint32_t height;
    uint32_t bytes_per_row; /* width * 4 */
} marlox_raw_frame;

int marlox_braw_probe(const char* clip_path, const char* framework_folder, marlox_raw_info* info, char* timecode,
                      int32_t timecode_capacity, char* camera, int32_t camera_capacity, char* manufacturer,
                      int32_t manufacturer_capacity);
int marlox_braw_decode_frame(const char* clip_path, const char* framework_folder, uint64_t frame_index,
                             uint32_t target_width, marlox_raw_frame* frame);
void marlox_braw_free(uint8_t* pixels);

int marlox_r3d_init(const char* redist_folder);
const char* marlox_r3d_version(void);
int marlox_r3d_probe(const char* clip_path, marlox_raw_info* info, char* timecode, int32_t timecode_capacity,
                     char* camera, int32_t camera_capacity, char* manufacturer, int32_t manufacturer_capacity);
int marlox_r3d_decode_frame(const char* clip_path, uint64_t frame_index, uint32_t target_width, int log_output,
                            marlox_raw_frame* frame);
void marlox_r3d_free(uint8_t* pixels);

#ifdef __cplusplus
}
#endif

#endif
