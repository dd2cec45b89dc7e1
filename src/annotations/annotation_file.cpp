#include "annotations/annotation_file.h"

#include <cstring>

namespace ostrak {

void annotation_file::load(std::string bytes) {
    present_ = true;
    if (bytes.size() > ANNOTATION_FILE_LIMIT) bytes.resize(ANNOTATION_FILE_LIMIT);
    // Drop every carriage return that stands right before a line feed.
    std::size_t first = bytes.find("\r\n");
    if (first != std::string::npos) {
        std::size_t kept = first;
        for (std::size_t i = first; i < bytes.size(); ++i) {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
            bytes[kept++] = bytes[i];
        }
        bytes.resize(kept);
    }
    text_ = std::move(bytes);

    starts_.clear();
    const char* data = text_.data();
    std::size_t size = text_.size();
    starts_.reserve(size / 32 + 2);
    std::size_t start = 0;
    while (start < size) {
        starts_.push_back(static_cast<std::uint32_t>(start));
        std::size_t room = size - start < ANNOTATION_PIECE_LENGTH ? size - start : ANNOTATION_PIECE_LENGTH;
        const void* feed = std::memchr(data + start, '\n', room);
        start = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1 : start + room;
    }
    starts_.push_back(static_cast<std::uint32_t>(size));
}

}  // namespace ostrak
