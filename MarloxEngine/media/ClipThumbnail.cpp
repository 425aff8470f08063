#include "media/ClipThumbnail.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <png.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace marlox::ClipThumbnail {

namespace {

// Packets read at most while looking for the first picture.
constexpr int maxPackets = 512;

struct Decoder {
    AVCodecContext* context = nullptr;
    ~Decoder() { avcodec_free_context(&context); }
};
struct Frame {
    AVFrame* frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};
struct Packet {
    AVPacket* packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};
struct Scaler {
    SwsContext* context = nullptr;
    ~Scaler() { sws_freeContext(context); }
};

// Clockwise quarter turns the picture needs to stand as it is meant to be seen.
int quarterTurns(const AVStream& stream) {
    const std::uint8_t* matrix = nullptr;
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    if (const AVPacketSideData* data = av_packet_side_data_get(stream.codecpar->coded_side_data,
                                                               stream.codecpar->nb_coded_side_data,
                                                               AV_PKT_DATA_DISPLAYMATRIX);
        data && data->size >= 36)
        matrix = data->data;
#else
    size_t size = 0;
    matrix = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (size < 36) matrix = nullptr;
#endif
    if (!matrix) return 0;
    const double degrees = -av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (!std::isfinite(degrees)) return 0;
    const long turns = std::lround(degrees / 90.0) % 4;
    return static_cast<int>(turns < 0 ? turns + 4 : turns);
}

bool receive(AVCodecContext* decoder, AVFrame* frame) { return avcodec_receive_frame(decoder, frame) == 0; }

ClipPicture rotated(const ClipPicture& in, int turns) {
    if (turns == 0) return in;
    ClipPicture out;
    const bool swap = turns % 2 == 1;
    out.width = swap ? in.height : in.width;
    out.height = swap ? in.width : in.height;
    out.rgba.resize(in.rgba.size());
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x) {
            int nx = x, ny = y;
            if (turns == 1) nx = in.height - 1 - y, ny = x;
            if (turns == 2) nx = in.width - 1 - x, ny = in.height - 1 - y;
            if (turns == 3) nx = y, ny = in.width - 1 - x;
            std::memcpy(&out.rgba[(static_cast<std::size_t>(ny) * out.width + nx) * 4],
                        &in.rgba[(static_cast<std::size_t>(y) * in.width + x) * 4], 4);
        }
    return out;
}

// libpng reports errors by longjmp: this function keeps only plain values alive across it.
bool encode(FILE* out, const ClipPicture& picture) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rgba.data() + static_cast<std::size_t>(y) * picture.width * 4);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<ClipPicture> firstFrame(const std::filesystem::path& clip, int maxDimension,
                                      const MediaReadLimits& limits) {
    if (maxDimension < 1) return std::nullopt;
    auto input = MediaInput::open(clip, limits);
    if (!input) return std::nullopt;
    AVStream* stream = input->firstVideoStream();
    if (!stream) return std::nullopt;
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return std::nullopt;
    Decoder decoder;
    decoder.context = avcodec_alloc_context3(codec);
    if (!decoder.context || avcodec_parameters_to_context(decoder.context, stream->codecpar) < 0) return std::nullopt;
    decoder.context->thread_count = 1;  // one picture: threads would only add start-up work
    if (avcodec_open2(decoder.context, codec, nullptr) < 0) return std::nullopt;

    Frame frame;
    Packet packet;
    if (!frame.frame || !packet.packet) return std::nullopt;
    bool got = false;
    for (int read = 0; read < maxPackets && !got; ++read) {
        if (av_read_frame(input->context(), packet.packet) < 0) break;
        if (packet.packet->stream_index == stream->index && avcodec_send_packet(decoder.context, packet.packet) >= 0)
            got = receive(decoder.context, frame.frame);
        av_packet_unref(packet.packet);
    }
    // Decoders that hold pictures back give them up once told the input has ended.
    if (!got && !input->timedOut() && !input->cancelled() && avcodec_send_packet(decoder.context, nullptr) >= 0)
        got = receive(decoder.context, frame.frame);
    const AVFrame& f = *frame.frame;
    if (!got || f.width < 1 || f.height < 1 || f.format < 0) return std::nullopt;

    // The size it is shown at: stored width stretched by the pixel aspect, then turned.
    const AVRational aspect = f.sample_aspect_ratio.num > 0 ? f.sample_aspect_ratio : stream->sample_aspect_ratio;
    double shownWidth = f.width;
    if (aspect.num > 0 && aspect.den > 0) shownWidth *= av_q2d(aspect);
    const int turns = quarterTurns(*stream);
    const double longer = std::max(shownWidth, static_cast<double>(f.height));
    const double scale = std::min(1.0, maxDimension / longer);
    ClipPicture upright;
    upright.width = std::clamp(static_cast<int>(std::lround(shownWidth * scale)), 1, maxDimension);
    upright.height = std::clamp(static_cast<int>(std::lround(f.height * scale)), 1, maxDimension);
    upright.rgba.resize(static_cast<std::size_t>(upright.width) * upright.height * 4);

    Scaler scaler;
    scaler.context = sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format), upright.width,
                                    upright.height, AV_PIX_FMT_RGBA, SWS_AREA, nullptr, nullptr, nullptr);
    if (!scaler.context) return std::nullopt;
    std::array<std::uint8_t*, 4> planes{upright.rgba.data(), nullptr, nullptr, nullptr};
    std::array<int, 4> strides{upright.width * 4, 0, 0, 0};
    if (sws_scale(scaler.context, f.data, f.linesize, 0, f.height, planes.data(), strides.data()) != upright.height)
        return std::nullopt;
    return rotated(upright, turns);
}

bool writePng(const ClipPicture& picture, const std::filesystem::path& target) {
    if (!picture.isValid()) return false;
    // A working name of its own, ending in .png so that the cache pruning collects one a crash
    // left behind; the final name appears only through the rename.
    std::string working = (target.parent_path() / (target.filename().string() + ".XXXXXX.partial.png")).string();
    const int fd = ::mkstemps(working.data(), static_cast<int>(std::strlen(".partial.png")));
    if (fd < 0) return false;
    FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        ::unlink(working.c_str());
        return false;
    }
    bool ok = encode(out, picture);
    ok = std::fflush(out) == 0 && ok;
    ok = ::fsync(::fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (ok && ::rename(working.c_str(), target.c_str()) == 0) return true;
    ::unlink(working.c_str());
    return false;
}

bool isCompletePng(const std::filesystem::path& file) {
    static constexpr std::array<unsigned char, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The last chunk: length 0, "IEND", and its fixed CRC.
    static constexpr std::array<unsigned char, 12> end{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    std::array<unsigned char, 8> head{};
    std::array<unsigned char, 12> tail{};
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const bool whole = size >= 20 && ::pread(fd, head.data(), head.size(), 0) == 8 &&
                       ::pread(fd, tail.data(), tail.size(), size - 12) == 12 && head == signature && tail == end;
    ::close(fd);
    return whole;
}

}  // namespace marlox::ClipThumbnail
