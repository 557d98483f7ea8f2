#include "downloads/archive_claims.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>

#include "downloads/archive_file.h"
#include "downloads/temp_folder.h"

namespace quill::downloads {
namespace {

namespace fs = std::filesystem;

void with_origin(const std::string& path, const std::string& origin) {
  std::ofstream(path) << "archive";
  setxattr(path.c_str(), kOriginAttribute, origin.data(), origin.size(), 0);
}

// Two books of one title in one run, and against what earlier runs left.
TEST(ArchiveClaims, TwoBooksOfOneTitleTakeTwoNamesAndABookKeepsItsOwn) {
  test::TempFolder dir;
  const std::string folder = dir.path() + "/";
  with_origin(folder + "旧.rar", "http://m/b");         // another book's, from an earlier run
  with_origin(folder + "自己.rar", "http://m/self");    // this book's own
  std::ofstream(folder + "无来源.rar") << "archive";    // no origin: taken as ours, replaced
  fs::create_directory(folder + "文件夹.rar");          // a folder of that name
  with_origin(folder + "半截.rar.part", "http://m/b");  // another book's unfinished bytes
  struct Case {
    const char* file_name;
    const char* url;
    const char* expected;
    std::int32_t copy;
  };
  const Case cases[] = {
      {"同名.rar", "http://m/1", "同名.rar", 1},
      {"同名.rar", "http://m/2", "同名 (2).rar", 2},
      {"同名.rar", "http://m/3", "同名 (3).rar", 3},
      {"同名.rar", "http://m/2", "同名 (2).rar", 2},  // the same book again replaces its own
      {"旧.rar", "http://m/a", "旧 (2).rar", 2},
      {"自己.rar", "http://m/self", "自己.rar", 1},
      {"无来源.rar", "http://m/x", "无来源.rar", 1},
      {"文件夹.rar", "http://m/y", "文件夹 (2).rar", 2},
      {"半截.rar", "http://m/z", "半截 (2).rar", 2},
  };
  for (const Case& c : cases) {
    ArchiveClaim claim = claim_archive_name(folder, c.file_name, c.url);
    EXPECT_EQ(claim.file_name, c.expected) << c.file_name << " for " << c.url;
    EXPECT_EQ(claim.copy, c.copy) << c.file_name << " for " << c.url;
  }
}

TEST(ArchiveClaims, ANumberedNameStaysWithinTheLimitAtACharacterBoundary) {
  test::TempFolder dir;
  std::string stem;
  while (stem.size() + 3 <= 251) stem += "书";  // 3 bytes each: 249 bytes
  const std::string file_name = stem + ".rar";
  ASSERT_LE(file_name.size(), 255u);
  claim_archive_name(dir.path() + "/", file_name, "http://m/1");
  ArchiveClaim second = claim_archive_name(dir.path() + "/", file_name, "http://m/2");
  EXPECT_LE(second.file_name.size(), 255u);
  EXPECT_TRUE(second.file_name.ends_with("书 (2).rar")) << second.file_name;
  EXPECT_EQ(second.copy, 2);
}

}  // namespace
}  // namespace quill::downloads
