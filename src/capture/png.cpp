#include "capture/png.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <spng.h>
#include <zlib.h>

namespace capture {
namespace {

struct CtxFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxFree>;

std::string spng_text(int code) {
    return spng_strerror(code);
}

// Ancillary chunks beyond this are refused: a hostile file cannot make us hold much.
constexpr std::size_t kChunkLimit = 8u * 1024u * 1024u;

// Rows of raw pixels one band holds; a 4K frame makes a few dozen of them.
constexpr std::size_t kBandBytes = 1u << 20;

void put_u32(std::uint8_t* at, std::uint32_t value) {
    at[0] = std::uint8_t(value >> 24);
    at[1] = std::uint8_t(value >> 16);
    at[2] = std::uint8_t(value >> 8);
    at[3] = std::uint8_t(value);
}

// One chunk whose data is the pieces in turn.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5],
               std::initializer_list<std::span<const std::uint8_t>> pieces) {
    std::size_t length = 0;
    for (auto piece : pieces) length += piece.size();
    std::uint8_t head[8];
    put_u32(head, std::uint32_t(length));
    std::memcpy(head + 4, type, 4);
    out.insert(out.end(), head, head + 8);
    uLong crc = crc32(0, head + 4, 4);
    for (auto piece : pieces) {
        if (piece.empty()) continue;  // crc32 starts over when handed no bytes
        out.insert(out.end(), piece.begin(), piece.end());
        crc = crc32(crc, piece.data(), uInt(piece.size()));
    }
    std::uint8_t tail[4];
    put_u32(tail, std::uint32_t(crc));
    out.insert(out.end(), tail, tail + 4);
}

// The Paeth predictor without branches, so the loops below vectorise.
inline int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

// What each filter leaves of byte i: x the byte, a the one a pixel to its left (0 at the
// row's start), b the one above it, c the one above a.
struct Filtered {
    int sub, up, average, paeth;
};
inline Filtered filters(int x, int a, int b, int c) {
    return {x - a, x - b, x - ((a + b) >> 1), x - paeth(a, b, c)};
}

// A filtered byte's weight in the choice of a row's filter: the byte read as signed, made
// positive.
inline unsigned weight(int value) {
    return unsigned(std::abs(int(std::int8_t(std::uint8_t(value)))));
}

// Filters one row into out (the filter type, then the row); `above` is the row before it,
// zeros for the first. With `adaptive`, each row takes the filter whose bytes, read as
// signed, sum smallest: the usual guess at what deflate packs best.
void filter_row(const std::uint8_t* x, const std::uint8_t* above, std::size_t length, bool adaptive,
                std::uint8_t* out) {
    out[0] = 0;
    if (!adaptive) {
        std::memcpy(out + 1, x, length);
        return;
    }
    constexpr std::size_t kPixel = 4;
    const std::size_t head = std::min(kPixel, length);
    unsigned sums[5] = {};
    auto add = [&](std::size_t i, int a, int c) {
        const Filtered f = filters(x[i], a, above[i], c);
        sums[0] += weight(x[i]);
        sums[1] += weight(f.sub);
        sums[2] += weight(f.up);
        sums[3] += weight(f.average);
        sums[4] += weight(f.paeth);
    };
    for (std::size_t i = 0; i < head; ++i) add(i, 0, 0);
    for (std::size_t i = kPixel; i < length; ++i) add(i, x[i - kPixel], above[i - kPixel]);
    const int best = int(std::min_element(sums, sums + 5) - sums);
    out[0] = std::uint8_t(best);
    std::uint8_t* row = out + 1;
    auto put = [&](auto pick) {
        for (std::size_t i = 0; i < head; ++i) row[i] = std::uint8_t(pick(x[i], 0, above[i], 0));
        for (std::size_t i = kPixel; i < length; ++i) {
            row[i] = std::uint8_t(pick(x[i], x[i - kPixel], above[i], above[i - kPixel]));
        }
    };
    switch (best) {
        case 0:
            std::memcpy(row, x, length);
            break;
        case 1:
            put([](int v, int a, int, int) { return v - a; });
            break;
        case 2:
            put([](int v, int, int b, int) { return v - b; });
            break;
        case 3:
            put([](int v, int a, int b, int) { return v - ((a + b) >> 1); });
            break;
        default:
            put([](int v, int a, int b, int c) { return v - paeth(a, b, c); });
            break;
    }
}

// One band of rows, filtered and deflated on its own: it ends on a byte boundary (the last
// band ends the stream), so the bands laid end to end make one deflate stream.
struct Band {
    std::vector<std::uint8_t> bytes;
    uLong adler = 1;
    std::size_t raw_length = 0;
    std::string error;
};

Band compress_band(const std::uint8_t* rgba, std::size_t row, std::size_t first, std::size_t last,
                   bool final, const PngOptions& options) {
    Band band;
    try {
        const std::vector<std::uint8_t> zeros(first == 0 ? row : 0);
        std::vector<std::uint8_t> filtered((last - first) * (row + 1));
        for (std::size_t y = first; y < last; ++y) {
            const std::uint8_t* above = y == 0 ? zeros.data() : rgba + (y - 1) * row;
            filter_row(rgba + y * row, above, row, options.filtering,
                       filtered.data() + (y - first) * (row + 1));
        }
        band.raw_length = filtered.size();
        band.adler = adler32(1, filtered.data(), uInt(filtered.size()));

        z_stream z{};
        if (deflateInit2(&z, options.compression_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) !=
            Z_OK) {
            band.error = "deflate could not start";
            return band;
        }
        band.bytes.resize(deflateBound(&z, uLong(filtered.size())) + 16);
        z.next_in = filtered.data();
        z.avail_in = uInt(filtered.size());
        int rc = Z_OK;
        do {
            if (z.total_out == band.bytes.size()) band.bytes.resize(band.bytes.size() * 2);
            z.next_out = band.bytes.data() + z.total_out;
            z.avail_out = uInt(band.bytes.size() - z.total_out);
            rc = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
        } while (rc == Z_OK && (final || z.avail_in > 0 || z.avail_out == 0));
        band.bytes.resize(z.total_out);
        deflateEnd(&z);
        // A flush that had just filled the buffer has nothing left to give on the next call.
        const bool flushed = (rc == Z_OK || rc == Z_BUF_ERROR) && z.avail_in == 0;
        if (final ? rc != Z_STREAM_END : !flushed) band.error = "deflate failed";
    } catch (const std::bad_alloc&) {
        band.error = "out of memory";
    }
    return band;
}

}  // namespace

tl::expected<std::vector<std::uint8_t>, std::string> encode_png(std::span<const std::uint8_t> rgba,
                                                                std::uint32_t width,
                                                                std::uint32_t height,
                                                                PngOptions options) {
    if (width == 0 || height == 0) return tl::unexpected(std::string("image has no pixels"));
    if (rgba.size() / 4 / width < height) {
        return tl::unexpected(std::string("pixel buffer is shorter than the image"));
    }
    const std::size_t row = std::size_t(width) * 4;
    if (row + 1 > std::numeric_limits<uInt>::max()) {
        return tl::unexpected(std::string("image is too wide"));
    }
    // Bands of rows are filtered and compressed side by side, each into its own piece of
    // the one zlib stream; a band is large enough that starting its thread is worth it.
    const std::size_t rows_per_band =
        std::max<std::size_t>(1, std::min<std::size_t>(kBandBytes / row, height));
    const std::size_t bands = (height + rows_per_band - 1) / rows_per_band;
    std::vector<Band> done(bands);
    auto encode_band = [&](std::size_t band) {
        const std::size_t first = band * rows_per_band;
        const std::size_t last = std::min<std::size_t>(height, first + rows_per_band);
        done[band] = compress_band(rgba.data(), row, first, last, last == height, options);
    };
    {
        std::vector<std::jthread> workers;
        const std::size_t threads =
            std::min<std::size_t>(bands, std::max(1u, std::thread::hardware_concurrency()));
        std::atomic<std::size_t> next{1};
        auto work = [&] {
            for (std::size_t band; (band = next.fetch_add(1)) < bands;) encode_band(band);
        };
        try {
            for (std::size_t i = 1; i < threads; ++i) workers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer helpers, same result: this thread takes what they would have.
        }
        encode_band(0);
        work();
    }
    std::size_t compressed = 0;
    uLong adler = adler32(0, nullptr, 0);
    for (const auto& band : done) {
        if (!band.error.empty()) return tl::unexpected(band.error);
        compressed += band.bytes.size();
        adler = adler32_combine(adler, band.adler, z_off_t(band.raw_length));
    }

    std::vector<std::uint8_t> out;
    out.reserve(compressed + 64);
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), std::begin(kSignature), std::end(kSignature));
    std::uint8_t header[13];
    put_u32(header, width);
    put_u32(header + 4, height);
    header[8] = 8;   // bits per channel
    header[9] = 6;   // colour type: RGBA
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering
    header[12] = 0;  // no interlace
    put_chunk(out, "IHDR", {{header, sizeof header}});
    // One zlib stream over the bands, one chunk each: the stream's header (32 KiB window,
    // no dictionary) opens the first, the checksum of everything closes the last.
    static constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01};
    std::uint8_t trailer[4];
    put_u32(trailer, std::uint32_t(adler));
    for (std::size_t i = 0; i < bands; ++i) {
        const std::span<const std::uint8_t> none;
        put_chunk(out, "IDAT",
                  {i == 0 ? std::span<const std::uint8_t>(kZlibHeader) : none, done[i].bytes,
                   i + 1 == bands ? std::span<const std::uint8_t>(trailer) : none});
    }
    put_chunk(out, "IEND", {});
    return out;
}

tl::expected<PngImage, std::string> decode_png(std::span<const std::uint8_t> bytes,
                                               std::uint64_t max_pixels) {
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) return tl::unexpected(std::string("out of memory"));
    spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
    spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit);
    if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) {
        return tl::unexpected(spng_text(rc));
    }
    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) return tl::unexpected(spng_text(rc));
    const std::uint64_t pixels = std::uint64_t(ihdr.width) * ihdr.height;
    if (pixels > max_pixels) {
        return tl::unexpected(
            fmt::format("image of {}x{} pixels is larger than allowed ({} pixels)", ihdr.width,
                        ihdr.height, max_pixels));
    }
    std::size_t length = 0;
    if (int rc = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &length)) {
        return tl::unexpected(spng_text(rc));
    }
    PngImage image{ihdr.width, ihdr.height, {}};
    image.rgba.resize(length);
    if (int rc = spng_decode_image(ctx.get(), image.rgba.data(), length, SPNG_FMT_RGBA8,
                                   SPNG_DECODE_TRNS)) {
        return tl::unexpected(spng_text(rc));
    }
    return image;
}

tl::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> read_png_size(
    std::span<const std::uint8_t> bytes) {
    Ctx ctx(spng_ctx_new(0));
    if (!ctx) return tl::unexpected(std::string("out of memory"));
    spng_set_crc_action(ctx.get(), SPNG_CRC_USE, SPNG_CRC_USE);
    if (int rc = spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size())) {
        return tl::unexpected(spng_text(rc));
    }
    spng_ihdr ihdr{};
    if (int rc = spng_get_ihdr(ctx.get(), &ihdr)) {
        // A declared side of 0 is an empty image to the caller, not an unreadable one.
        constexpr std::size_t kSides = 16;  // after the signature, chunk length and type
        auto side = [&](std::size_t at) {
            return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
                   std::uint32_t(bytes[at + 2]) << 8 | std::uint32_t(bytes[at + 3]);
        };
        if ((rc == SPNG_EWIDTH || rc == SPNG_EHEIGHT) && bytes.size() >= kSides + 8 &&
            (side(kSides) == 0 || side(kSides + 4) == 0)) {
            return std::pair{side(kSides), side(kSides + 4)};
        }
        return tl::unexpected(spng_text(rc));
    }
    return std::pair{ihdr.width, ihdr.height};
}

}  // namespace capture
