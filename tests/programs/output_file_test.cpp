// Output files whose target is a symbolic link or no regular file at all:
// the link stays and the file it leads to is replaced; a device is written
// in place, never renamed over.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/output_file.h"
#include "support/temp_directory.h"
#include "support/test_files.h"

namespace ostrak {
namespace {

namespace fs = std::filesystem;

std::size_t entries_in(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(output_file, a_symbolic_link_stays_and_its_file_is_replaced) {
    testing::temp_directory dir;
    dir.write("real.txt", "old contents\n");
    fs::create_symlink("real.txt", dir.path() / "link.txt");
    output_file file;
    std::string error;
    ASSERT_TRUE(file.open((dir.path() / "link.txt").string(), error)) << error;
    file.sink().write("new contents\n");
    ASSERT_TRUE(file.commit(error)) << error;
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.txt"));
    EXPECT_EQ(testing::read_file((dir.path() / "real.txt").string()), "new contents\n");
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

// A character device made in the test's own directory (only root may make
// one): the same device as /dev/null or /dev/full, which stay untouched.
// False where devices cannot be made, or not opened (a file system mounted
// without devices).
bool make_device(const fs::path& path, unsigned minor) {
    if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) != 0) return false;
    const int fd = ::open(path.c_str(), O_WRONLY);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

TEST(output_file, a_device_is_written_in_place) {
    testing::temp_directory dir;
    const fs::path null_device = dir.path() / "null";
    const fs::path full_device = dir.path() / "full";
    if (!make_device(null_device, 3) || !make_device(full_device, 7))
        GTEST_SKIP() << "cannot make a device node here";
    {
        output_file file;
        std::string error;
        ASSERT_TRUE(file.open(null_device.string(), error)) << error;
        file.sink().write("discarded\n");
        EXPECT_TRUE(file.commit(error)) << error;
    }
    {
        output_file file;
        std::string error;
        ASSERT_TRUE(file.open(full_device.string(), error)) << error;
        file.sink().write(std::string(1 << 17, 'x'));
        EXPECT_FALSE(file.commit(error));
        EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    }
    EXPECT_TRUE(fs::is_character_file(null_device));
    EXPECT_TRUE(fs::is_character_file(full_device));
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

}  // namespace
}  // namespace ostrak
