#include "annotations/annotation_file.h"

#include <cstring>

namespace ostrak {

void annotation_file::load(file_bytes bytes) {
    present_ = true;
    bytes.shrink(ANNOTATION_FILE_LIMIT);
    // Drop every carriage return that stands right before a line feed.
    char* data = bytes.data();
    std::size_t size = bytes.size();
    std::size_t first = bytes.view().find("\r\n");
    if (first != std::string_view::npos) {
        std::size_t kept = first;
        for (std::size_t i = first; i < size; ++i) {
            if (data[i] == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
            data[kept++] = data[i];
        }
        bytes.shrink(kept);
        size = kept;
    }
    bytes_ = std::move(bytes);

    starts_.clear();
    // Room for lines of 16 characters on average; more lines grow it.
    starts_.reserve(size / 16 + 2);
    std::size_t start = 0;
    while (start < size) {
        starts_.push_back(static_cast<std::uint32_t>(start));
        std::size_t room =
            size - start < ANNOTATION_PIECE_LENGTH ? size - start : ANNOTATION_PIECE_LENGTH;
        const void* feed = std::memchr(data + start, '\n', room);
        start = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - data) + 1
                     : start + room;
    }
    starts_.push_back(static_cast<std::uint32_t>(size));
}

}  // namespace ostrak
