#pragma once
// Small zip files written by the tests themselves (stored entries, no compression), and the
// matching unpacker that stands in for the real one where PowerShell is not around.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace zarv::test {

inline std::uint32_t crc32(const std::string& data) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

inline void put_le(std::string& out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// name -> content, in order; a name ending in '/' is a folder.
inline std::string make_zip(const std::vector<std::pair<std::string, std::string>>& entries,
                            const std::string& comment = "") {
    std::string out, dir;
    for (const auto& [name, data] : entries) {
        const std::uint64_t offset = out.size();
        const std::uint32_t crc = crc32(data);
        put_le(out, 0x04034b50, 4);
        put_le(out, 20, 2);  // version needed
        put_le(out, 0, 2);   // flags
        put_le(out, 0, 2);   // stored
        put_le(out, 0, 4);   // time, date
        put_le(out, crc, 4);
        put_le(out, data.size(), 4);
        put_le(out, data.size(), 4);
        put_le(out, name.size(), 2);
        put_le(out, 0, 2);
        out += name;
        out += data;

        put_le(dir, 0x02014b50, 4);
        put_le(dir, 20, 2);
        put_le(dir, 20, 2);
        put_le(dir, 0, 2);
        put_le(dir, 0, 2);
        put_le(dir, 0, 4);
        put_le(dir, crc, 4);
        put_le(dir, data.size(), 4);
        put_le(dir, data.size(), 4);
        put_le(dir, name.size(), 2);
        put_le(dir, 0, 2);  // extra
        put_le(dir, 0, 2);  // comment
        put_le(dir, 0, 2);  // disk
        put_le(dir, 0, 2);  // internal attributes
        put_le(dir, name.ends_with('/') ? 0x10 : 0, 4);
        put_le(dir, offset, 4);
        dir += name;
    }
    const std::uint64_t dir_offset = out.size();
    out += dir;
    put_le(out, 0x06054b50, 4);
    put_le(out, 0, 4);
    put_le(out, entries.size(), 2);
    put_le(out, entries.size(), 2);
    put_le(out, dir.size(), 4);
    put_le(out, dir_offset, 4);
    put_le(out, comment.size(), 2);
    out += comment;
    return out;
}

// Writes the stored entries of a zip made above under dest; false when it is not one.
inline bool unpack_stored_zip(const std::string& zip, const std::filesystem::path& dest) {
    auto le = [&](size_t at, int bytes) {
        std::uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(zip[at + i]);
        return v;
    };
    size_t at = 0;
    while (at + 30 <= zip.size() && le(at, 4) == 0x04034b50) {
        const size_t size = le(at + 18, 4), name_len = le(at + 26, 2), extra = le(at + 28, 2);
        const std::string name = zip.substr(at + 30, name_len);
        const std::string data = zip.substr(at + 30 + name_len + extra, size);
        const std::filesystem::path path = dest / name;
        std::filesystem::create_directories(name.ends_with('/') ? path : path.parent_path());
        if (!name.ends_with('/')) std::ofstream(path, std::ios::binary) << data;
        at += 30 + name_len + extra + size;
    }
    return at > 0;
}

}  // namespace zarv::test
