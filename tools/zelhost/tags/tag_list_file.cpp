/*
 * Loads a tag list file into memory for parsing. It refuses paths that fail the status query, do
 * not exist or are not regular files, and contents larger than kMaxTagListBytes. On any failure it
 * fills the error text with a message naming the file and returns false.
 */
#include "tags/tag_list_file.h"

#include <filesystem>
#include <fstream>

namespace zelhost {

bool ReadTagListFile(const std::string& fileName, std::string& text, std::string& error) {
    std::error_code status;
    const auto kind = std::filesystem::status(fileName, status).type();
    // A failed status query and a path that does not exist both get the plain cannot-read message.
    if (status || kind == std::filesystem::file_type::not_found) {
        error = "cannot read the tag list " + fileName;
        return false;
    }
    // Directories, devices and other non-regular kinds are refused before the file is opened.
    if (kind != std::filesystem::file_type::regular) {
        error = "cannot read the tag list " + fileName + ": not a regular file";
        return false;
    }
    std::ifstream file(fileName, std::ios::binary);
    if (!file) {
        error = "cannot read the tag list " + fileName;
        return false;
    }
    // Reads one byte more than allowed, so a file that grows while read is caught as well.
    text.assign(kMaxTagListBytes + 1, '\0');
    // A file shorter than the buffer sets eof and fail but not bad, so only bad() counts as a read
    // error here.
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (file.bad()) {
        error = "cannot read the tag list " + fileName + ": read error";
        return false;
    }
    // gcount is the number of bytes actually read, so for a 100-byte file the buffer shrinks from
    // 4 MiB + 1 bytes to 100.
    text.resize(static_cast<size_t>(file.gcount()));
    if (text.size() > kMaxTagListBytes) {
        error = "the tag list " + fileName + " is larger than " +
                std::to_string(kMaxTagListBytes / (1024 * 1024)) + " MiB: not a tag list";
        return false;
    }
    return true;
}

}  // namespace zelhost
