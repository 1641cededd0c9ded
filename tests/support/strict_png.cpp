/*
 * Checks a PNG file strictly in three stages, and the first stage to find a problem decides the
 * answer. The chunk walk checks the framing and CRCs, records the header and gathers the IDAT
 * bytes. The data check inflates those bytes and checks the filter bytes and the total length.
 * libpng then reads every row and the end, with benign errors counted as errors. An empty optional
 * means that no stage found a problem.
 */
#include "support/strict_png.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace testing_support {
namespace {

// The caller keeps the four bytes in range; the chunk walk has already checked that at + 12 +
// length fits in the file.
std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 | std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

struct Header {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
};

// The chunks one by one, and the IDAT data gathered.
std::optional<std::string> chunkProblem(const std::string& bytes, Header& header, std::string& idat) {
    static const char signature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    if (bytes.size() < 8 || std::memcmp(bytes.data(), signature, 8) != 0) return "no PNG signature";
    // dataEnded turns true once another chunk follows IDAT data, so any later IDAT is refused.
    bool sawHeader = false, sawData = false, dataEnded = false, sawEnd = false;
    std::size_t at = 8;
    while (at < bytes.size()) {
        const std::string where = " at byte " + std::to_string(at);
        // Checked at the top of the loop, so any byte left after IEND is reported.
        if (sawEnd) return std::to_string(bytes.size() - at) + " bytes after IEND";
        // Twelve bytes is the smallest chunk: a length, a type and a CRC of four bytes each.
        if (bytes.size() - at < 12) return "a chunk cut short" + where;
        const std::uint32_t length = bigEndian(bytes, at);
        const std::string type = bytes.substr(at + 4, 4);
        // Written as a subtraction, which cannot wrap after the check above. Example: a file of 33
        // bytes, at 8 and length 13 gives 33 - 8 - 12 = 13, which fits.
        if (length > 0x7fffffffu || bytes.size() - at - 12 < length) return "chunk " + type + where + " cut short";
        const std::uint32_t crc = bigEndian(bytes, at + 8 + length);
        // The CRC covers the type and the data, hence the start at + 4 and the length + 4.
        const auto computed = ::crc32(::crc32(0, nullptr, 0),
                                      reinterpret_cast<const Bytef*>(bytes.data() + at + 4), length + 4);
        if (crc != computed) return "chunk " + type + where + " has a wrong CRC";
        if (!sawHeader && type != "IHDR") return "the first chunk is " + type + ", not IHDR";
        if (type == "IHDR") {
            if (sawHeader) return "a second IHDR" + where;
            if (length != 13) return "IHDR of " + std::to_string(length) + " bytes, not 13";
            // Offsets from the chunk start: width at 8, height at 12, depth at 16, colour at 17
            // and interlace at 20. The bytes at 18 and 19 are not read.
            header.width = bigEndian(bytes, at + 8);
            header.height = bigEndian(bytes, at + 12);
            header.depth = std::uint8_t(bytes[at + 16]);
            header.colour = std::uint8_t(bytes[at + 17]);
            header.interlace = std::uint8_t(bytes[at + 20]);
            sawHeader = true;
        } else if (type == "IDAT") {
            if (dataEnded) return "IDAT chunks" + where + " after other chunks followed the first ones";
            idat.append(bytes, at + 8, length);
            sawData = true;
        } else {
            // This stays false for chunks before the first IDAT.
            dataEnded = sawData;
            if (type == "IEND") {
                if (length != 0) return "IEND holds " + std::to_string(length) + " bytes";
                sawEnd = true;
            }
        }
        // Skips the 8-byte length and type, the data and the 4-byte CRC.
        at += 12 + std::size_t(length);
    }
    if (!sawEnd) return std::string("no IEND");
    if (!sawData) return std::string("no IDAT");
    return std::nullopt;
}

// The IDAT data: one zlib stream, ending with the data, holding the rows
// and nothing else.
std::optional<std::string> dataProblem(const Header& header, std::string& idat) {
    int channels = 0;
    switch (header.colour) {
        case 0: case 3: channels = 1; break;
        case 2: channels = 3; break;
        case 4: channels = 2; break;
        case 6: channels = 4; break;
        default: return "colour type " + std::to_string(header.colour) + " is not one PNG knows";
    }
    if (header.interlace != 0) return std::string("interlaced: this check reads only plain rows");
    if (header.width == 0 || header.height == 0) return std::string("an image of no pixels");
    // Each row rounds its bits up to whole bytes and starts with one filter byte. Example: width
    // 3, colour type 2, depth 8 gives (72 + 7) / 8 = 9 bytes, so each row takes 10.
    const std::uint64_t rowBytes = (std::uint64_t(header.width) * channels * header.depth + 7) / 8;
    const std::uint64_t expected = (rowBytes + 1) * header.height;

    z_stream z{};
    if (inflateInit(&z) != Z_OK) return std::string("zlib would not start");
    z.next_in = reinterpret_cast<Bytef*>(idat.data());
    z.avail_in = static_cast<uInt>(idat.size());
    std::vector<unsigned char> out(1 << 16);
    std::uint64_t total = 0;
    std::optional<std::string> problem;
    int status = Z_OK;
    // Inflates into a 64 KiB buffer, refilling it until zlib reports anything other than Z_OK.
    while (status == Z_OK && !problem) {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = inflate(&z, Z_NO_FLUSH);
        const std::size_t made = out.size() - z.avail_out;
        // Positions are counted over the whole output, so with rows of 10 the filter bytes fall at
        // 0, 10, 20 and so on. A filter byte above 4 is refused.
        for (std::size_t i = 0; i < made && !problem; ++i)
            if ((total + i) % (rowBytes + 1) == 0 && out[i] > 4)
                problem = "row " + std::to_string((total + i) / (rowBytes + 1)) + " has filter " +
                          std::to_string(out[i]);
        total += made;
        // A buffer error with no input left means the stream was cut short.
        if (status == Z_BUF_ERROR && z.avail_in == 0) problem = "the zlib stream does not end";
    }
    // Saved before inflateEnd, so any input after the stream's end can still be reported.
    const uInt left = z.avail_in;
    inflateEnd(&z);
    if (problem) return problem;
    if (status != Z_STREAM_END) return "the IDAT data is no zlib stream (zlib error " + std::to_string(status) + ")";
    if (left != 0) return std::to_string(left) + " bytes of IDAT data after the zlib stream's end";
    if (total != expected)
        return "the IDAT data holds " + std::to_string(total) + " bytes, not the " + std::to_string(expected) +
               " of " + std::to_string(header.height) + " rows";
    return std::nullopt;
}

struct StrictReader {
    std::string problem;
    // Here rather than beside the setjmp: a local changed after it would
    // be unknown after the jump.
    std::vector<png_byte> row;
    // Records the message and jumps back to the setjmp, which then returns nonzero and skips the
    // reading block.
    static void failed(png_structp png, png_const_charp message) {
        static_cast<StrictReader*>(png_get_error_ptr(png))->problem = message;
        png_longjmp(png, 1);
    }
    // Keeps only the first message, and only when no error came before it. Reading goes on.
    static void warned(png_structp png, png_const_charp message) {
        auto* self = static_cast<StrictReader*>(png_get_error_ptr(png));
        if (self->problem.empty()) self->problem = std::string("warning: ") + message;
    }
};

// libpng's reader, every row and the end, with benign errors as errors.
std::optional<std::string> libpngProblem(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::string("cannot be opened");
    StrictReader reader;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, &StrictReader::failed,
                                             &StrictReader::warned);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png && info && setjmp(png_jmpbuf(png)) == 0) {
        // With 0, libpng treats benign errors as errors, which reach failed.
        png_set_benign_errors(png, 0);
        png_init_io(png, file);
        png_read_info(png, info);
        // Reading every row and then the end makes libpng check the whole image data.
        reader.row.resize(png_get_rowbytes(png, info));
        for (png_uint_32 y = 0, rows = png_get_image_height(png, info); y < rows; ++y)
            png_read_row(png, reader.row.data(), nullptr);
        png_read_end(png, nullptr);
    } else if (!png || !info) {
        reader.problem = "libpng would not start";
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!reader.problem.empty()) return "libpng: " + reader.problem;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> pngProblem(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be read: " + path;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Header header;
    std::string idat;
    // The data check needs the header and the IDAT bytes that the chunk walk fills in.
    if (auto problem = chunkProblem(bytes, header, idat)) return problem;
    if (auto problem = dataProblem(header, idat)) return problem;
    return libpngProblem(path);
}

}  // namespace testing_support
