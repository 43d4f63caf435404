/*
 * Makes a scratch folder with mkdtemp that the destructor removes with its contents, writes and
 * reads whole files in binary mode, and builds content that a text-mode or lossy transfer would
 * visibly change.
 */
#include "ftp_local_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace quillora::testing {

LocalFiles::LocalFiles() {
    // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is passed and
    // afterwards holds the created folder's name.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillora-local-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    folder_ = pattern;
}

LocalFiles::~LocalFiles() {
    // The error_code overload keeps remove_all from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::filesystem::path LocalFiles::write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path path = folder_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path;
}

std::string binaryContent(std::size_t size) {
    std::string bytes;
    bytes.reserve(size);
    // A position-dependent pattern, so that a lost or repeated block shows.
    std::uint32_t state = 2463534242u;
    while (bytes.size() < size) {
        const std::size_t at = bytes.size();
        // Each 4096-byte block starts with bytes 0 to 255 in order, then CR LF LF CR, then
        // xorshift bytes from a fixed seed; for size 258 the min cuts the CR LF group to two
        // bytes.
        if (at % 4096 < 256) {
            bytes.push_back(static_cast<char>(at % 4096));
        } else if (at % 4096 < 260) {
            bytes.append("\r\n\n\r", std::min<std::size_t>(4, size - at));
        } else {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            bytes.push_back(static_cast<char>(state));
        }
    }
    bytes.resize(size);
    return bytes;
}

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quillora::testing
