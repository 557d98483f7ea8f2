/*
 * Checks that ArchiveFile::flush_together closes open archives spread over a disk folder and a
 * tmpfs folder, with flushing switched on and off. Each file's bytes stay in its part file and can
 * be renamed into place, and a file that was never opened reports EBADF in its own slot.
 */
#include "downloads/archive_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "downloads/temp_folder.h"

namespace quill::downloads {
namespace {

// Reads the whole file into a string; a file that cannot be opened gives an empty string.
std::string contents(const std::string& path) {
  std::ostringstream out;
  out << std::ifstream(path).rdbuf();
  return out.str();
}

// Archives flushed together: on two file systems (the test folder and
// /dev/shm, a tmpfs), with one file that was never opened among them.
TEST(ArchiveFile, FlushTogetherFlushesEachFileSystemAndClosesEveryFile) {
  test::TempFolder disk;
  // The process id in the folder name keeps runs of this test that happen at the same time apart.
  const std::string memory = "/dev/shm/quill-flush-" + std::to_string(getpid());
  std::filesystem::create_directory(memory);
  // Flushing is a static switch shared by every ArchiveFile. Both settings must still close each
  // file and keep its bytes.
  for (bool flush : {true, false}) {
    ArchiveFile::set_flush(flush);
    ArchiveFile on_disk, in_memory, unopened;
    on_disk.set_target(disk.path(), "甲.rar");
    in_memory.set_target(memory, "乙.rar");
    unopened.set_target(disk.path(), "丙.rar");
    int error = 0;
    ASSERT_TRUE(on_disk.open(0, "http://m/1", "\"v1\"", error) && on_disk.write("first", 5, error)) << error;
    ASSERT_TRUE(in_memory.open(0, "http://m/2", "\"v2\"", error) && in_memory.write("second", 6, error)) << error;

    std::vector<int> errors = ArchiveFile::flush_together({&on_disk, &unopened, &in_memory});
    // Results come back in the order the files were passed in, so the unopened file's EBADF sits
    // in the middle slot.
    EXPECT_EQ(errors, (std::vector<int>{0, EBADF, 0})) << "flush " << flush;
    EXPECT_FALSE(on_disk.is_open());
    EXPECT_FALSE(in_memory.is_open());
    EXPECT_EQ(contents(on_disk.part_path()), "first");
    EXPECT_EQ(contents(in_memory.part_path()), "second");
    ASSERT_TRUE(on_disk.rename_into_place(error) && in_memory.rename_into_place(error)) << error;
    EXPECT_EQ(contents(on_disk.path()), "first");
  }
  // Puts the shared switch back to on so that later tests see flushing enabled.
  ArchiveFile::set_flush(true);
  EXPECT_TRUE(ArchiveFile::flush_together({}).empty());
  std::filesystem::remove_all(memory);
}

}  // namespace
}  // namespace quill::downloads
