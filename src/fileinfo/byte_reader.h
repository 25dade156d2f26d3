// Checked reads of the integers of an executable header: every read goes through
// ByteSource::Read, so a range outside the file fails instead of reading past it, and offsets are
// added without wrapping. Shared by the readers of Windows and ELF headers in this folder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fileinfo/exe_image.h"

namespace kor::image {

// Reads little- or big-endian integers of a source, each read checked.
class Reader {
  public:
    explicit Reader(const ByteSource& source, bool bigEndian = false)
        : source_(source), big_(bigEndian) {}

    bool U8(std::uint64_t at, std::uint8_t& v) const { return source_.Read(at, &v, 1); }
    bool U16(std::uint64_t at, std::uint16_t& v) const {
        std::uint64_t x = 0;
        if (!Bytes(at, 2, x)) return false;
        v = static_cast<std::uint16_t>(x);
        return true;
    }
    bool U32(std::uint64_t at, std::uint32_t& v) const {
        std::uint64_t x = 0;
        if (!Bytes(at, 4, x)) return false;
        v = static_cast<std::uint32_t>(x);
        return true;
    }
    bool U64(std::uint64_t at, std::uint64_t& v) const { return Bytes(at, 8, v); }
    // A 32- or 64-bit field as 64 bits.
    bool Word(std::uint64_t at, bool wide, std::uint64_t& v) const {
        if (wide) return U64(at, v);
        std::uint32_t x = 0;
        if (!U32(at, x)) return false;
        v = x;
        return true;
    }
    std::uint64_t Size() const { return source_.Size(); }
    const ByteSource& source() const { return source_; }

  private:
    bool Bytes(std::uint64_t at, std::size_t n, std::uint64_t& v) const {
        std::uint8_t b[8] = {};
        if (!source_.Read(at, b, n)) return false;
        v = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t shift = big_ ? (n - 1 - i) * 8 : i * 8;
            v |= static_cast<std::uint64_t>(b[i]) << shift;
        }
        return true;
    }

    const ByteSource& source_;
    bool big_;
};

// a + b without wrapping; false when the sum would pass 64 bits.
inline bool Add(std::uint64_t a, std::uint64_t b, std::uint64_t& sum) {
    if (b > UINT64_MAX - a) return false;
    sum = a + b;
    return true;
}

}  // namespace kor::image
