#pragma once
// The zip container of .xlsx and .ods files, read in place through libzip. Parts are
// streamed, never held whole, and each is bounded: a part may expand to at most
// kMaxPartBytes, and past its first kRatioFreeBytes to at most kMaxRatio times its
// compressed size, so a zip bomb is refused long before it fills memory or time.
// A deflated part (nearly every part) is inflated by ISA-L's inflate, several times as
// fast as zlib's, from the compressed bytes libzip hands over; libzip inflates the rest.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

struct zip;

namespace zipxml {

// 4 GiB: the content of a million-row .ods is about 1.5 GiB. Parts are streamed in bounded
// chunks, so the bound limits the time a part may take, not the memory it needs; a zip bomb
// meets the ratio long before it.
inline constexpr std::uint64_t kMaxPartBytes = std::uint64_t{4} << 30;
inline constexpr std::uint64_t kRatioFreeBytes = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kMaxRatio = 500;

struct ExpansionBounds {
    std::uint64_t maxPartBytes = kMaxPartBytes;
    std::uint64_t ratioFreeBytes = kRatioFreeBytes;
    std::uint64_t maxRatio = kMaxRatio;
};

class ZipArchive {
public:
    static bool hasSignature(std::span<const std::uint8_t> bytes);
    // Throws cells::ReadError (Damaged) when the bytes are not a readable zip archive. The
    // bounds are the ones above unless a caller (the fuzz target) tightens them.
    explicit ZipArchive(std::span<const std::uint8_t> bytes, ExpansionBounds bounds = {});
    const ExpansionBounds& bounds() const { return bounds_; }
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Part names compare without ASCII case, as the package formats say; a leading '/' is dropped.
    bool has(std::string_view name) const;
    // Hands the part's bytes to `sink` in chunks. Throws Damaged for a part that is
    // missing, corrupt or truncated, TooLarge past the bounds above.
    void stream(std::string_view name, const std::function<void(const char*, std::size_t)>& sink) const;
    // The archive's bytes, for another reader of the same archive: a libzip archive is
    // read by one thread at a time, so a second thread opens its own over these.
    std::span<const std::uint8_t> bytes() const { return bytes_; }
    // A small part whole (at most `limit` bytes, else TooLarge).
    std::string read(std::string_view name, std::size_t limit = 1 << 20) const;

private:
    friend class PartReader;
    long locate(std::string_view name) const;
    zip* zip_ = nullptr;
    std::span<const std::uint8_t> bytes_;
    ExpansionBounds bounds_;
    // Part name (lower case, '/' for a '\\' some writers use) -> entry index.
    std::unordered_map<std::string, long> names_;
};

// One part read from its start to its end into the caller's buffers, so that a reader
// that keeps the bytes (a sheet cut into chunks) has them written in place. Bounded and
// checked as ZipArchive::stream (which reads through it). Reads the archive's libzip
// handle: one reader at a time per archive, on the archive's thread.
class PartReader {
public:
    // Throws cells::ReadError (Damaged) for a part that is missing or cannot be opened.
    PartReader(const ZipArchive& archive, std::string_view name);
    ~PartReader();
    PartReader(const PartReader&) = delete;
    PartReader& operator=(const PartReader&) = delete;
    // Up to `room` (> 0) bytes into `dst`; 0 only at the end of the part. Throws Damaged for
    // a corrupt or truncated part or a checksum that does not match, TooLarge past the bounds.
    std::size_t read(char* dst, std::size_t room);
    // The uncompressed size the archive claims, 0 when it claims none: a hint for sizing
    // buffers, never trusted for bounds.
    std::uint64_t declaredSize() const;

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace zipxml
