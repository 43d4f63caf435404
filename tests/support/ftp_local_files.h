#pragma once

// Local files for upload tests, in a temporary folder that goes with the object.

#include <cstddef>
#include <filesystem>
#include <string>

namespace quillora::testing {

class LocalFiles {
public:
    LocalFiles();
    ~LocalFiles();
    LocalFiles(const LocalFiles&) = delete;
    LocalFiles& operator=(const LocalFiles&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Writes `bytes` to `name` in the folder; the file's full path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path folder_;
};

// `size` bytes in which every byte value occurs, CR LF and lone LF among them: what a
// transfer in text mode, or one that drops a block, would change.
std::string binaryContent(std::size_t size);

// The whole file, or an empty string when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

}  // namespace quillora::testing
